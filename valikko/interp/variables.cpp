// Variables: the value buffers of the first items of variable sections.
#include "interp/variables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/cp437.h"
#include "interp/engine.h"
#include "interp/lookup.h"
#include "mjonot.h"
#include "script/codes.h"
#include "script/number.h"
#include "script/utf8.h"

namespace {

constexpr int NAME_BUFFER_SIZE = 80;

// Stores a number as the text a printf format gives it ("%d" takes at most
// six characters, "%g" at most thirteen).
template <class Number>
int16_t write_var(const char* name, const char* format, Number value) {
    char text[20];
    std::snprintf(text, sizeof text, format, value);
    return set_variable(name, text);
}

// The leading number of a variable's value; zero when there is no variable.
template <class Number>
Number read_var(const char* name, Number (*leading_number)(const char*)) {
    const char* text = get_variable(name);
    return text ? leading_number(text) : Number{};
}

}  // namespace

MENU_ITEM* find_variable(const char* name) {
    if (!name) return nullptr;
    char bracketed[NAME_BUFFER_SIZE];
    bracket_name(bracketed, NAME_BUFFER_SIZE, name, nullptr);
    MENU* section = find_menu(menu_table().menus, bracketed);
    if (!section || section->count <= 0 || !type_in_set(variable_types, section->type) ||
        section->items[0].text == NO_TEXT)
        return nullptr;
    return &section->items[0];
}

int16_t set_variable(const char* name, const char* value) {
    MENU_ITEM* item = find_variable(name);
    if (!item) return 1;
    // A value that lies in the buffer itself (a variable set from its own
    // value) is moved to the front, or emptying the buffer would lose it.
    if (value && value >= item->text && value < item->text + item->size) {
        size_t length = std::min(std::strlen(value), static_cast<size_t>(item->size - 1));
        std::memmove(item->text, value, length);
        item->text[length] = 0;
        return 0;
    }
    item->text[0] = 0;
    if (value) kopioi_jono(item->text, item->size, value);
    return 0;
}

char* get_variable(const char* name) {
    MENU_ITEM* item = find_variable(name);
    return item ? item->text : nullptr;
}

int16_t set_variable_int(const char* name, int16_t n) {
    return write_var(name, "%d", n);
}

int16_t get_variable_int(const char* name) {
    return read_var(name, leading_int16);
}

int16_t set_variable_real(const char* name, double x) {
    return write_var(name, "%g", x);
}

double get_variable_real(const char* name) {
    return read_var(name, leading_real);
}

namespace {

std::string cp437_of_utf8(const char* text) {
    const std::size_t length = std::strlen(text);
    std::string out(length + 1, '\0');
    out.resize(utf8_to_cp437(text, length, out.data(), out.size()).length);
    // Code page 437's 0xF8-0xFF (° ∙ · √ ⁿ ² ■ and the no-break space) are
    // the internal codes in the engine's texts: ■ would start a command, so
    // none of the eight is taken.
    for (char& c : out)
        if (is_internal_code(c)) c = '?';
    return out;
}

}  // namespace

int16_t set_variable_utf8(const char* name, const char* value) {
    if (!name || !value) return 1;
    return set_variable(cp437_of_utf8(name).c_str(), cp437_of_utf8(value).c_str());
}

char* variable_utf8(const char* name, char* buffer, int16_t size) {
    if (!name || !buffer || size <= 0) return nullptr;
    const char* value = get_variable(cp437_of_utf8(name).c_str());
    if (!value) return nullptr;
    std::string out;
    for (unsigned char c : decoded_text(value)) {
        const std::size_t before = out.size();
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            append_utf8(out, cp437_to_unicode(c));
        }
        if (out.size() >= static_cast<std::size_t>(size)) {  // cut at a whole character
            out.resize(before);
            break;
        }
    }
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return buffer;
}
