// The script's eight special characters and their internal codes, and the
// decoding of a script line into them.
#pragma once

#include <cstdint>
#include <string>

// Internal codes of the eight special script characters.
constexpr unsigned char CODE_COMMENT = 0xF8;     // '#'
constexpr unsigned char CODE_FIELD = 0xF9;       // '|'
constexpr unsigned char CODE_REF_OPEN = 0xFA;    // '('
constexpr unsigned char CODE_REF_CLOSE = 0xFB;   // ')'
constexpr unsigned char CODE_NAME_OPEN = 0xFC;   // '['
constexpr unsigned char CODE_NAME_CLOSE = 0xFD;  // ']'
constexpr unsigned char CODE_COMMAND = 0xFE;     // '@'
constexpr unsigned char CODE_SEPARATOR = 0xFF;   // ';'

// Script character / internal code pairs, ended by a zero pair.
struct CODE_PAIR {
    char character;
    unsigned char code;
};
extern const CODE_PAIR script_codes[];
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

// Translates one line in place into internal codes and resolves its
// escapes; the result is never longer than the line.
void decode_script_line(char* line);
// Called with *cursor on a backslash; leaves it on the escape's last byte.
char decode_escape(char** cursor);
