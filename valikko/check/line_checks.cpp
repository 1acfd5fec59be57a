// What a line holds before it is decoded: its length, its characters and its
// escapes. Only the part the loader uses counts: the line up to its comment.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "check/checked_script.h"
#include "console/cp437.h"
#include "script/codes.h"
#include "script/utf8.h"

namespace {

std::string hex_byte(unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", c);
    return text;
}

std::string code_point(char32_t ch) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
    return text;
}

// The part of a line the loader reads before the comment, and what it
// holds that does nothing or surprises.
struct line_walk {
    std::size_t used = 0;  // bytes before the comment (the comment code included)
    bool comment = false;
    bool empty_hex_escape = false;
    bool fourth_field = false;         // text after a third '|' of an item line
    bool command_past_fields = false;  // an '@' code in that text
};

line_walk walk(const char* text, bool item_line) {
    line_walk w;
    int field_codes = 0;
    const auto take = [&](const char* first, const char* last, char stored) {
        if (w.comment) return;
        w.used = static_cast<std::size_t>(last - text) + 1;
        if (same_code(stored, CODE_COMMENT)) {
            w.comment = true;
            return;
        }
        if (item_line && field_codes >= 3 && !(first == last && stored == ' ')) {
            w.fourth_field = true;
            if (same_code(stored, CODE_COMMAND)) w.command_past_fields = true;
        }
        if (same_code(stored, CODE_FIELD)) ++field_codes;
    };
    walk_script_line(
        text,
        [&](const char* first, std::size_t length) {
            for (const char* p = first; p < first + length; ++p) take(p, p, *p);
        },
        [&](const script_char& c) {
            if (!w.comment && is_empty_hex_escape(c)) w.empty_hex_escape = true;
            take(c.first, c.last, c.stored);
        });
    return w;
}

// Whether the text holds an '@' code once decoded.
bool holds_command_code(const char* text) {
    bool found = false;
    walk_script_line(
        text,
        [&](const char* first, std::size_t length) {
            for (const char* p = first; p < first + length; ++p)
                if (same_code(*p, CODE_COMMAND)) found = true;
        },
        [&](const script_char& c) {
            if (same_code(c.stored, CODE_COMMAND)) found = true;
        });
    return found;
}

// A byte 0xF8-0xFF is one of the script's own codes whatever it was meant
// to be; in a UTF-8 file it comes from a character such as the degree sign.
void check_code_bytes(checked_script& script, const script_line& line, std::size_t used,
                      const std::vector<char32_t>& characters) {
    for (std::size_t i = 0; i < used; ++i) {
        if (!is_internal_code(line.text[i])) continue;
        const unsigned char c = static_cast<unsigned char>(line.text[i]);
        const std::string code = std::string("'") + script_character(static_cast<char>(c)) + "'";
        if (i < characters.size())
            script.note(line.number, "character " + code_point(characters[i]) + " is byte " +
                                         hex_byte(c) + " in code page 437, the script's code for " +
                                         code);
        else
            script.note(line.number, "byte " + hex_byte(c) + " is the script's code for " + code);
        return;
    }
}

// The characters of a UTF-8 line, one for each code page 437 character the
// loader made of it.
std::vector<char32_t> characters_of(const script_line& line) {
    std::vector<char32_t> characters;
    if (!line.original) return characters;
    const char* end = line.original + line.original_length;
    for (const char* p = line.original; p < end && characters.size() < SCRIPT_LINE_SIZE;) {
        const utf8_char c = next_utf8_char(p, end);
        characters.push_back(c.valid ? c.code : 0);
        p += c.length;
    }
    return characters;
}

void check_utf8_characters(checked_script& script, const script_line& line, std::size_t used,
                           const std::vector<char32_t>& characters) {
    for (std::size_t i = 0; i < used && i < characters.size(); ++i) {
        if (line.text[i] != '?' || characters[i] == '?') continue;
        if (characters[i] == 0)
            script.note(line.number, "a byte that is not UTF-8 is read as '?'");
        else
            script.note(line.number, "character " + code_point(characters[i]) +
                                         " has no code page 437 form: it is read as '?'");
        return;
    }
}

// A code page 437 file's line with a UTF-8 form of a character that code page
// 437 has above ASCII: a UTF-8 editor wrote it, and it shows as two or three
// other characters. Other sequences (a frame's ═╗ is one of a Greek letter)
// are taken for what they show.
void check_utf8_in_cp437(checked_script& script, const script_line& line, std::size_t used) {
    const char* end = line.text + used;
    for (const char* p = line.text; p < end; ++p) {
        if (static_cast<unsigned char>(*p) < 0x80) continue;
        const utf8_char c = next_utf8_char(p, end);
        const int code = c.valid && c.length > 1 ? unicode_to_cp437(c.code) : -1;
        // A control code's glyph (◙ is a line feed) is no letter to be meant.
        if (code < 0x80) continue;
        const std::string bytes(p, c.length);
        const std::string meant(1, static_cast<char>(code));
        script.note(line.number, "UTF-8 in a code page 437 file: " +
                                     cp437_to_terminal(bytes.c_str()) + " is shown where " +
                                     cp437_to_terminal(meant.c_str()) + " (" + code_point(c.code) +
                                     ") was meant: write it in code page 437, or the whole "
                                     "file in UTF-8");
        return;
    }
}

}  // namespace

void check_line(checked_script& script, const script_line& line, bool item_line) {
    if (line.cut)
        script.note(line.number, "line longer than " + std::to_string(SCRIPT_LINE_SIZE - 1) +
                                     " characters: the rest is cut");
    const line_walk w = walk(line.text, item_line);
    const std::vector<char32_t> characters = characters_of(line);
    check_code_bytes(script, line, w.used, characters);
    check_utf8_characters(script, line, w.used, characters);
    if (!line.original) check_utf8_in_cp437(script, line, w.used);
    if (w.empty_hex_escape)
        script.note(line.number, "\\0x without a hexadecimal digit gives a plain x");
    if (w.fourth_field)
        script.note(line.number, "text after the third | is ignored (\\| writes a | in text)");
    // What the items' findings tell as their cause.
    dropped_codes dropped;
    dropped.command_past_fields = w.command_past_fields;
    dropped.command_in_comment = w.comment && holds_command_code(line.text + w.used);
    if (dropped.command_past_fields || dropped.command_in_comment)
        script.dropped[line.number] = dropped;
}
