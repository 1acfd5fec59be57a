// The script's eight special characters and their internal codes, and the
// decoding of a script line into them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/cp437.h"

// Internal codes of the eight special script characters.
constexpr unsigned char CODE_COMMENT = 0xF8;     // '#'
constexpr unsigned char CODE_FIELD = 0xF9;       // '|'
constexpr unsigned char CODE_REF_OPEN = 0xFA;    // '('
constexpr unsigned char CODE_REF_CLOSE = 0xFB;   // ')'
constexpr unsigned char CODE_NAME_OPEN = 0xFC;   // '['
constexpr unsigned char CODE_NAME_CLOSE = 0xFD;  // ']'
constexpr unsigned char CODE_COMMAND = 0xFE;     // '@'
constexpr unsigned char CODE_SEPARATOR = 0xFF;   // ';'
// The start section's name, "[]" in codes.
inline constexpr char START_NAME[] = {static_cast<char>(CODE_NAME_OPEN),
                                      static_cast<char>(CODE_NAME_CLOSE), 0};
// The console never hands these over as typed characters.
static_assert(CODE_COMMENT == TYPED_CODE_END);

// Script character / internal code pairs, ended by a zero pair.
struct CODE_PAIR {
    char character;
    unsigned char code;
};
// Defined here, so that code working on many bytes at a time (the loader's
// block decoding) is compiled with the pairs themselves.
inline constexpr CODE_PAIR script_codes[] = {
    {'#', CODE_COMMENT},   {'|', CODE_FIELD},     {'(', CODE_REF_OPEN},
    {')', CODE_REF_CLOSE}, {'[', CODE_NAME_OPEN}, {']', CODE_NAME_CLOSE},
    {'@', CODE_COMMAND},   {';', CODE_SEPARATOR}, {0, 0},
};
// Backslash escape letters and the characters they give, ended by a zero
// pair (character: the letter after the backslash; code: what is stored).
extern const CODE_PAIR escape_codes[];

// Whether a byte is one of the internal codes.
bool is_internal_code(char byte);
// The script character of an internal code; any other byte as it is.
char script_character(char byte);
// Turns every internal code of a text back into its script character, in
// place; and as a copy.
void decode_codes(char* text);
std::string decoded_text(const char* text);
// 1 if the two characters are the same byte, else 0: a character read from
// a text and one of the codes compare equal whatever the sign of char.
int16_t same_code(int a, int b);

// The code that closes the one at p (the same pair nesting inside), or the
// text's terminating zero.
const char* find_closing(const char* p, unsigned char close);

// Translates one line in place into internal codes and resolves its
// escapes; the result is never longer than the line.
void decode_script_line(char* line);
// Called with *cursor on a backslash; leaves it on the escape's last byte.
char decode_escape(char** cursor);
// The internal code of a script character; any other byte as it is.
char script_code(char byte);

// A character of a script line that decoding changes: a script character
// (stored as its code) or an escape. `first..last` are the bytes it comes
// from (an escape uses more than one); `stored` is what is stored for it.
struct script_char {
    const char* first;
    const char* last;
    char stored;
};
inline bool is_escape(const script_char& c) {
    return c.first[0] == '\\';
}
// \0x with no hexadecimal digit after it: the only three-byte escape.
inline bool is_empty_hex_escape(const script_char& c) {
    return is_escape(c) && c.last == c.first + 2;
}

// The bytes a run of unchanged characters stops at: the script characters
// and the backslash.
const char* script_line_stops();

// Walks a line as decoding reads it, up to where the decoded line ends:
// plain(first, length) for each run of characters stored unchanged,
// coded(c) for each character that is not.
template <class Plain, class Coded>
void walk_script_line(const char* line, Plain&& plain, Coded&& coded) {
    if (!line) return;
    const char* stops = script_line_stops();
    for (const char* in = line;;) {
        const std::size_t length = std::strcspn(in, stops);
        if (length) plain(in, length);
        in += length;
        if (*in == 0) return;
        const char* first = in;
        char stored;
        if (*in == '\\') {
            char* cursor = const_cast<char*>(in);  // decode_escape only reads
            stored = decode_escape(&cursor);
            if (stored == 0) return;  // \0, a zero byte or a backslash at the end
            in = cursor;
        } else {
            stored = script_code(*in);
        }
        coded(script_char{first, in, stored});
        ++in;
    }
}
