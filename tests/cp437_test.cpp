// Code page 437 glyphs and their Unicode characters.
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(Cp437, AllCodesAgreeWithTheGlyphList) {
    std::ifstream list(SOURCE_DIR "/tests/fixtures/screen_cp437_glyphs.txt");
    ASSERT_TRUE(list) << "glyph list missing";
    std::string line;
    int rows = 0;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        unsigned code = 0, unicode = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "0x%x U+%x", &code, &unicode), 2) << line;
        // Code 0 has no glyph of its own: the list shows it as a blank.
        const char32_t expected = code == 0 ? 0 : unicode;
        EXPECT_EQ(cp437_to_unicode(static_cast<unsigned char>(code)), expected) << line;
        EXPECT_EQ(unicode_to_cp437(expected), static_cast<int>(code)) << line;
        ++rows;
    }
    EXPECT_EQ(rows, 256);
}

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
    for (int c = 1; c < 256; ++c) text += static_cast<char>(c);
    const std::string out = cp437_to_terminal(text.c_str());
    for (unsigned char c : out)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << "raw control byte " << int(c);
    if (terminal_is_utf8()) {
        EXPECT_NE(out.find("\xe2\x98\xba"), std::string::npos);  // 0x01
        EXPECT_NE(out.find("\xc3\xa4"), std::string::npos);      // 0x84
    } else {
        EXPECT_NE(out.find('\x84'), std::string::npos);
    }
}

}  // namespace
