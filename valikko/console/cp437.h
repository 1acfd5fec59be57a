// Code page 437 at the terminal.
#pragma once

#include <string>

// The Unicode character of a CP437 code's glyph (0x01 is U+263A, 0x84 is
// U+00E4, ...). Code 0 maps to U+0000.
char32_t cp437_to_unicode(unsigned char code);
// The CP437 code of a Unicode character, or -1 when CP437 has none.
int unicode_to_cp437(char32_t ch);
// Appends the UTF-8 form of a character.
void append_utf8(std::string& out, char32_t ch);
// Whether the locale's character set is UTF-8 (asked once).
bool terminal_is_utf8();
// A CP437 text as the terminal should get it: UTF-8 glyphs in a UTF-8
// locale, else bytes 0x80-0xFF unchanged; control bytes never raw (glyphs,
// or '?' outside UTF-8). A line feed stays a line feed.
std::string cp437_to_terminal(const char* text);
