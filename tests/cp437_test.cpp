// Code page 437 glyphs and their Unicode characters.
#include "console/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// The Unicode character of every code, from the glyph list.
std::map<int, char32_t> glyph_list() {
    // If the list can't be opened, the loop doesn't run and the map comes back empty.
    // EveryCodeInEverySingleByteCharset therefore checks for 256 entries before it compares
    // anything.
    std::ifstream list(SOURCE_DIR "/tests/fixtures/screen_cp437_glyphs.txt");
    std::map<int, char32_t> glyphs;
    std::string line;
    while (std::getline(list, line)) {
        unsigned code = 0, unicode = 0;
        if (line.empty() || line[0] == '#') continue;
        // A row counts when both numbers parse: "0x84 U+00E4" stores 0xE4 under 132. Other rows
        // are passed over silently here, while AllCodesAgreeWithTheGlyphList stops at them. A code
        // listed twice keeps its last character, so the map's size counts distinct codes.
        if (std::sscanf(line.c_str(), "0x%x U+%x", &code, &unicode) == 2)
            glyphs[static_cast<int>(code)] = unicode;
    }
    return glyphs;
}

// The C library's own converter, as a second opinion: the byte of a
// character in the named set, -1 when the set lacks it.
class Converter {
   public:
    // iconv_open takes the target set first and the source second, and reports failure with the
    // value -1 cast to iconv_t, not with null. Callers test ok() before converting.
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        // A failed open left nothing to close, and -1 is not a descriptor that iconv_close
        // accepts.
        if (ok()) iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    std::string convert(const std::string& in) {
        // iconv wants a pointer to non-const input and moves it forward, so it works on a copy.
        std::string input = in;
        // Enough for the single characters converted here. Longer output would make iconv fail,
        // and the result would be the empty string.
        char out[16];
        char* in_p = input.data();
        char* out_p = out;
        std::size_t in_left = input.size(), out_left = sizeof out;
        // The call with null buffers puts the descriptor back in its initial state, so a
        // conversion that failed before can't affect this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &in_p, &in_left, &out_p, &out_left) == static_cast<std::size_t>(-1))
            return "";
        // iconv left out_p just past the last byte written and added no terminator, so the two
        // pointers give the result's bounds.
        return std::string(out, out_p);
    }

   private:
    iconv_t cd_;
};

// The stand-in by the Unicode blocks the glyphs belong to.
char expected_stand_in(int code, char32_t ch) {
    // The tests go from single characters to ranges, and the order matters: U+2500, U+2550, U+2502
    // and U+2551 also lie in the range that gives '+'. So code 0xCD (U+2550) gives '=', while 0xC9
    // (U+2554) falls through to '+'. A letter such as ä (U+00E4) matches nothing and ends as '?'.
    if (code == 0 || ch == 0xA0) return ' ';
    if (ch >= 0x20 && ch <= 0x7E) return static_cast<char>(ch);
    if (ch == 0x2500) return '-';                  // ─
    if (ch == 0x2550) return '=';                  // ═
    if (ch == 0x2502 || ch == 0x2551) return '|';  // │ ║
    if (ch >= 0x2500 && ch <= 0x257F) return '+';  // corners, tees, crosses
    if (ch >= 0x2580 && ch <= 0x259F) return '#';  // blocks and shades
    return '?';
}

TEST(Cp437, AllCodesAgreeWithTheGlyphList) {
    std::ifstream list(SOURCE_DIR "/tests/fixtures/screen_cp437_glyphs.txt");
    ASSERT_TRUE(list) << "glyph list missing";
    std::string line;
    int rows = 0;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        unsigned code = 0, unicode = 0;
        // A row that doesn't parse ends the test here, since the values left over would make the
        // comparisons below meaningless.
        ASSERT_EQ(std::sscanf(line.c_str(), "0x%x U+%x", &code, &unicode), 2) << line;
        // Code 0 has no glyph of its own: the list shows it as a blank.
        const char32_t expected = code == 0 ? 0 : unicode;
        EXPECT_EQ(cp437_to_unicode(static_cast<unsigned char>(code)), expected) << line;
        // The way back must give the same code, so no two codes may share a character. For code 0
        // this means that character 0 maps to code 0.
        EXPECT_EQ(unicode_to_cp437(expected), static_cast<int>(code)) << line;
        ++rows;
    }
    // Without the count, a shortened list would pass with fewer comparisons.
    EXPECT_EQ(rows, 256);
}

// These pairs are written out by hand, so an error shared by the glyph list and the conversion
// table would still show.
TEST(Cp437, NamedGlyphs) {
    struct Case {
        unsigned char code;
        char32_t unicode;
    } cases[] = {{0x84, U'ä'}, {0x94, U'ö'}, {0x86, U'å'}, {0x8E, U'Ä'}, {0x99, U'Ö'}, {0x8F, U'Å'},
                 {0xC9, U'╔'}, {0xBB, U'╗'}, {0xDA, U'┌'}, {0xC4, U'─'}, {0x01, U'☺'}, {0x1B, U'←'},
                 {0x7F, U'⌂'}, {0xFE, U'■'}, {0xFF, 0xA0}, {'A', U'A'}};
    for (const Case& c : cases) {
        EXPECT_EQ(cp437_to_unicode(c.code), c.unicode) << int(c.code);
        EXPECT_EQ(unicode_to_cp437(c.unicode), c.code) << int(c.code);
    }
}

TEST(Cp437, CharactersOutsideTheCodePage) {
    EXPECT_EQ(unicode_to_cp437(U'€'), -1);
    EXPECT_EQ(unicode_to_cp437(U'õ'), -1);
    EXPECT_EQ(unicode_to_cp437(0x1F600), -1);
}

// One character for each UTF-8 length, from one byte to four. For ä, 0xE4 splits into 00011 and
// 100100, which gives C3 A4.
TEST(Cp437, Utf8Forms) {
    struct Case {
        char32_t ch;
        std::string utf8;
    } cases[] = {
        {U'a', "a"}, {U'ä', "\xc3\xa4"}, {U'╔', "\xe2\x95\x94"}, {0x1F600, "\xf0\x9f\x98\x80"}};
    for (const Case& c : cases) {
        std::string out;
        append_utf8(out, c.ch);
        EXPECT_EQ(out, c.utf8) << static_cast<unsigned>(c.ch);
    }
}

TEST(Cp437, TerminalTextNeverCarriesRawControlBytes) {
    std::string text;
    // The text is a C string, so it starts from 1: a zero byte would end it. The counter is an int
    // because an unsigned char could never reach 256.
    for (int c = 1; c < 256; ++c) text += static_cast<char>(c);
    const std::string out = cp437_to_terminal(text.c_str());
    // Read as unsigned char: where plain char is signed, bytes from 0x80 up would be negative and
    // fail the test against 0x20.
    for (unsigned char c : out)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << "raw control byte " << int(c);
    if (terminal_is_utf8()) {
        EXPECT_NE(out.find("\xe2\x98\xba"), std::string::npos);  // 0x01
        EXPECT_NE(out.find("\xc3\xa4"), std::string::npos);      // 0x84
    } else {
        EXPECT_NE(out.find('\x84'), std::string::npos);
    }
}

// Every code in each single-byte charset: the locale's own character when
// its set has it (as iconv converts it), else the stand-in; never a byte of
// the C0 or C1 control ranges.
TEST(Cp437, EveryCodeInEverySingleByteCharset) {
    const std::map<int, char32_t> glyphs = glyph_list();
    ASSERT_EQ(glyphs.size(), 256u);
    struct Set {
        Charset charset;
        const char* name;
    } sets[] = {{Charset::latin1, "ISO-8859-1"},
                {Charset::latin9, "ISO-8859-15"},
                {Charset::ascii, "ASCII"}};
    for (const Set& set : sets) {
        Converter to_set(set.name, "UTF-8");
        ASSERT_TRUE(to_set.ok()) << set.name;
        for (const auto& [code, unicode] : glyphs) {
            std::string utf8;
            append_utf8(utf8, unicode);
            std::string in_set = code == 0 ? "" : to_set.convert(utf8);
            const unsigned char byte = in_set.empty() ? 0 : in_set[0];
            if (in_set.size() != 1 || byte < 0x20 || (byte >= 0x7F && byte < 0xA0))
                in_set = std::string(1, expected_stand_in(code, unicode));
            std::string out;
            append_glyph(out, static_cast<unsigned char>(code), set.charset);
            EXPECT_EQ(out, in_set) << set.name << " code 0x" << std::hex << code;
        }
    }
}

// The results are fixed as bytes, so they also hold the mapping in place where iconv and
// expected_stand_in might share a mistake with it.
TEST(Cp437, NamedCodesInEachCharset) {
    struct Case {
        unsigned char code;
        const char* latin1;
        const char* latin9;
        const char* ascii;
    } cases[] = {
        {0x84, "\xE4", "\xE4", "?"},  // ä
        {0x8F, "\xC5", "\xC5", "?"},  // Å
        {0x82, "\xE9", "\xE9", "?"},  // é
        {0x81, "\xFC", "\xFC", "?"},  // ü
        {0xAB, "\xBD", "?", "?"},     // ½: Latin-9 put œ there
        {0xAC, "\xBC", "?", "?"},     // ¼
        {0x14, "\xB6", "\xB6", "?"},  // ¶, a control code's glyph
        {0xFF, "\xA0", "\xA0", " "},  // no-break space
        {0xC4, "-", "-", "-"},       {0xCD, "=", "=", "="}, {0xB3, "|", "|", "|"},
        {0xBA, "|", "|", "|"},       {0xC9, "+", "+", "+"}, {0xC5, "+", "+", "+"},
        {0xB1, "#", "#", "#"},       {0xDB, "#", "#", "#"}, {0x01, "?", "?", "?"},
        {0x1B, "?", "?", "?"},       {0x7F, "?", "?", "?"}, {0x9E, "?", "?", "?"},
        {'A', "A", "A", "A"},        {0, " ", " ", " "},
    };
    for (const Case& c : cases) {
        std::string latin1, latin9, ascii;
        append_glyph(latin1, c.code, Charset::latin1);
        append_glyph(latin9, c.code, Charset::latin9);
        append_glyph(ascii, c.code, Charset::ascii);
        EXPECT_EQ(latin1, c.latin1) << int(c.code);
        EXPECT_EQ(latin9, c.latin9) << int(c.code);
        EXPECT_EQ(ascii, c.ascii) << int(c.code);
    }
}

// Typed bytes come back through the same set: every byte 0x80-0xFF of the
// Latin sets whose character CP437 has in its upper half gives that code.
TEST(Cp437, TypedLatinBytesBecomeTheirCodes) {
    const std::map<int, char32_t> glyphs = glyph_list();
    struct Set {
        Charset charset;
        const char* name;
    } sets[] = {{Charset::latin1, "ISO-8859-1"}, {Charset::latin9, "ISO-8859-15"}};
    for (const Set& set : sets) {
        Converter to_utf8("UTF-8", set.name);
        ASSERT_TRUE(to_utf8.ok()) << set.name;
        for (int byte = 0x80; byte < 0x100; ++byte) {
            // Stays -1 when no code qualifies. Byte 0xE4 becomes C3 A4 and finds code 0x84. Byte
            // 0xB6 (¶) matches code 0x14, which is below 0x80, and byte 0xB0 (°) matches 0xF8,
            // which is reserved, so both give -1.
            int expected = -1;
            const std::string utf8 = to_utf8.convert(std::string(1, static_cast<char>(byte)));
            for (const auto& [code, unicode] : glyphs) {
                std::string glyph;
                append_utf8(glyph, unicode);
                // The codes from 0xF8 on are the script's own characters.
                if (code >= 0x80 && code < 0xF8 && byte >= 0xA0 && glyph == utf8) expected = code;
            }
            EXPECT_EQ(typed_byte_to_cp437(static_cast<unsigned char>(byte), set.charset), expected)
                << set.name << " byte 0x" << std::hex << byte;
        }
    }
    // ASCII has no upper half to type from. In CP437 itself a byte is its own code, up to the
    // reserved ones from 0xF8.
    EXPECT_EQ(typed_byte_to_cp437(0xE4, Charset::ascii), -1);
    EXPECT_EQ(typed_byte_to_cp437(0x84, Charset::cp437), 0x84);
    EXPECT_EQ(typed_byte_to_cp437(0xFE, Charset::cp437), -1);
}

// Case and dashes don't matter. "ISO-8859-15" begins with "ISO-8859-1", so matching by prefix
// would take Latin-9 for Latin-1. Sets without a table of their own, and a null name, fall back to
// ASCII.
TEST(Cp437, CharsetOfTheLocalesCodeset) {
    struct Case {
        const char* codeset;
        Charset charset;
    } cases[] = {{"UTF-8", Charset::utf8},           {"utf8", Charset::utf8},
                 {"ISO-8859-1", Charset::latin1},    {"ISO8859-1", Charset::latin1},
                 {"ISO-8859-15", Charset::latin9},   {"iso885915", Charset::latin9},
                 {"ANSI_X3.4-1968", Charset::ascii}, {"KOI8-R", Charset::ascii},
                 {"ISO-8859-2", Charset::ascii},     {"IBM437", Charset::cp437},
                 {nullptr, Charset::ascii}};
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(charset_of_codeset(c.codeset)), static_cast<int>(c.charset))
            << (c.codeset ? c.codeset : "(null)");
}

// A shell in a charset that joins a byte above ASCII with the one after it
// (a backslash or a quote in Big5, GBK, Shift_JIS) reads a line otherwise.
TEST(Cp437, CodesetsThatReadEachByteAlone) {
    for (const char* codeset : {"UTF-8", "utf8", "ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15",
                                "ISO8859-2", "KOI8-R", "CP1252", "IBM437", "TIS-620"})
        EXPECT_TRUE(codeset_reads_bytes_alone(codeset)) << codeset;
    // The list's type is spelled out because nullptr among string literals prevents its deduction.
    // An empty or null name counts as unsuitable, as the joining charsets do.
    for (const char* codeset : std::initializer_list<const char*>{
             "BIG5", "Big5-HKSCS", "GBK", "GB18030", "SJIS", "Shift_JIS", "EUC-JP", "EUC-KR",
             "JOHAB", "", nullptr})
        EXPECT_FALSE(codeset_reads_bytes_alone(codeset)) << (codeset ? codeset : "(null)");
}

TEST(Cp437, TerminalTextInEachCharset) {
    const char* text = "P\x84\x84valikko \xC9\xCD\xBB\n\xB0\x01";
    EXPECT_EQ(cp437_to_terminal(text, Charset::utf8),
              "P\xC3\xA4\xC3\xA4valikko \xE2\x95\x94"
              "\xE2\x95\x90\xE2\x95\x97\n\xE2\x96\x91"
              "\xE2\x98\xBA");
    EXPECT_EQ(cp437_to_terminal(text, Charset::latin9), "P\xE4\xE4valikko +=+\n#?");
    EXPECT_EQ(cp437_to_terminal(text, Charset::ascii), "P??valikko +=+\n#?");
    // Bytes from 0x80 up pass unchanged, but 0x01 would reach the terminal as a control byte and
    // becomes '?'.
    EXPECT_EQ(cp437_to_terminal(text, Charset::cp437), "P\x84\x84valikko \xC9\xCD\xBB\n\xB0?");
}

}  // namespace
