// Code page 437 at the terminal.
#pragma once

#include <string>

// The character sets a terminal is sent text in, chosen by the locale.
enum class Charset {
    utf8,    // every glyph as its Unicode character
    latin1,  // ISO-8859-1: the glyphs it has, ASCII stand-ins for the rest
    latin9,  // ISO-8859-15: likewise
    ascii,   // C/POSIX and every other set: ASCII and stand-ins only
    cp437,   // a code page 437 locale: the codes as they are
};

// The Unicode character of a CP437 code's glyph (0x01 is U+263A, 0x84 is
// U+00E4, ...). Code 0 maps to U+0000.
char32_t cp437_to_unicode(unsigned char code);
// The CP437 code of a Unicode character, or -1 when CP437 has none.
int unicode_to_cp437(char32_t ch);
// Appends the UTF-8 form of a character.
void append_utf8(std::string& out, char32_t ch);
// The ASCII stand-in of a code's glyph: ASCII as itself, the single and
// double frame lines as '-', '=', '|' and '+', blocks and shades as '#',
// code 0 and the no-break space as a blank, anything else '?'.
char cp437_stand_in(unsigned char code);

// The charset of a codeset name as nl_langinfo(CODESET) gives it.
Charset charset_of_codeset(const char* codeset);
// The charset of the user's locale (asked once).
Charset terminal_charset();
// Whether the locale's character set reads a byte above ASCII on its own
// or inside UTF-8, and so never together with an ASCII byte after it (as
// Big5, GBK or Shift_JIS do, where a backslash can end a character).
bool locale_reads_bytes_alone();
bool codeset_reads_bytes_alone(const char* codeset);
bool terminal_is_utf8();

// Appends a code's glyph as a terminal in that charset shows it. Never a
// raw control byte: code 0 is a blank, the glyphs of control codes go out
// as characters or stand-ins.
void append_glyph(std::string& out, unsigned char code, Charset charset);
// Typed characters are the codes 0x80 up to this one: the codes from here on
// (the glyphs ° ∙ · √ ⁿ ² ■ and the no-break space) stand for the script's
// own characters inside the engine, and a typed one would act as '[', '@'
// or ';' in a value.
constexpr int TYPED_CODE_END = 0xF8;
// Whether a CP437 code may arrive as a typed character.
constexpr bool is_typed_code(int code) {
    return code >= 0x80 && code < TYPED_CODE_END;
}
// The CP437 code of a byte 0x80-0xFF typed in a single-byte charset; -1
// when the byte is no character there, CP437 has no such letter or sign, or
// it is no typed code.
int typed_byte_to_cp437(unsigned char byte, Charset charset);

// A CP437 text as the terminal should get it, in the user's charset or the
// one given. A line feed stays a line feed.
std::string cp437_to_terminal(const char* text);
std::string cp437_to_terminal(const char* text, Charset charset);

// A CP437 text for other programs, in the user's charset: a System line, the
// values handed to it, a file's name. A character the charset has goes as
// that character; control bytes and what the charset lacks stay the bytes
// they are, for a stand-in could change what the shell reads.
std::string cp437_to_locale_text(const std::string& text);
// The other way: a text in the user's charset (a name given on the command
// line) in code page 437; what code page 437 lacks becomes '?'.
std::string locale_text_to_cp437(const std::string& text);
