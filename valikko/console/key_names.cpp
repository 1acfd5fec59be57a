/*
 * Turns a text into key codes in one pass from left to right. A '<' is looked up as a key name,
 * and every other character is decoded from UTF-8 and mapped to its code page 437 code. The first
 * error ends the pass, and the keys read before it stay in the result.
 */
#include "console/key_names.h"

#include "console/cp437.h"
#include "console/keys.h"
#include "console/utf8.h"

namespace {

struct key_name {
    const char* name;
    uint16_t key;
};

const key_name KEY_NAMES[] = {
    {"Enter", KEY_ENTER},    {"Esc", KEY_ESC},    {"Tab", KEY_TAB},   {"BS", KEY_BACKSPACE},
    {"Space", ' '},          {"Up", KEY_UP},      {"Down", KEY_DOWN}, {"Left", KEY_LEFT},
    {"Right", KEY_RIGHT},    {"Home", KEY_HOME},  {"End", KEY_END},   {"PgUp", KEY_PAGE_UP},
    {"PgDn", KEY_PAGE_DOWN}, {"Ins", KEY_INSERT}, {"Del", KEY_DEL},   {"F1", KEY_F1},
    {"F2", KEY_F2},          {"F3", KEY_F3},      {"F4", KEY_F4},     {"F5", KEY_F5},
    {"F6", KEY_F6},          {"F7", KEY_F7},      {"F8", KEY_F8},     {"F9", KEY_F9},
    {"F10", KEY_F10},        {"F11", KEY_F11},    {"F12", KEY_F12},   {"lt", '<'},
};

// The match is exact, upper and lower case included: "Esc" is found, "esc" is not.
const key_name* named(std::string_view name) {
    for (const key_name& k : KEY_NAMES)
        if (name == k.name) return &k;
    return nullptr;
}

}  // namespace

key_names_result parse_key_names(std::string_view text) {
    key_names_result out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (*p == '<') {
            const std::string_view rest(p + 1, static_cast<std::size_t>(end - p - 1));
            const std::size_t close = rest.find('>');
            const key_name* k =
                close == std::string_view::npos ? nullptr : named(rest.substr(0, close));
            if (!k) {
                out.error = "'<' starts no key name (write <lt> for the character)";
                return out;
            }
            out.keys.push_back(k->key);
            // Skips the name and both brackets: for <Up>, close is 2 and p moves 4.
            p += close + 2;
            continue;
        }
        const utf8_char c = next_utf8_char(p, end);
        int code = -1;
        if (c.valid) code = c.code < 0x80 ? static_cast<int>(c.code) : unicode_to_cp437(c.code);
        if (!c.valid) {
            out.error = "a byte that is not UTF-8";
        } else if (code <= 0) {
            out.error = "a character that code page 437 has not";
        } else if (code >= 0x80 && !is_typed_code(code)) {
            out.error = "a character no key gives (the script's own codes)";
        }
        if (!out.error.empty()) return out;
        out.keys.push_back(static_cast<uint16_t>(code));
        p += c.length;
    }
    return out;
}
