// UTF-8 script files: a file with a byte-order mark, or one that is valid
// UTF-8 with a multi-byte character, loads exactly as its code page 437 form;
// any other file loads byte for byte as code page 437.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.h"
#include "script/codes.h"
#include "script/loader.h"
#include "script/utf8.h"
#include "test_support.h"

namespace {

// The UTF-8 form of a code page 437 text: bytes above 0x7F become their
// glyphs, the rest stay as they are.
std::string to_utf8(const std::string& cp437) {
    std::string out;
    for (unsigned char c : cp437) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            append_utf8(out, cp437_to_unicode(c));
    }
    return out;
}

struct loaded {
    load_status status;
    std::string records;
    std::string shown;             // the records with the script characters for the codes
    std::vector<long> lines_told;  // the numbers the observer was told
};

class line_numbers : public load_observer {
   public:
    explicit line_numbers(loaded& into) : into_(into) {}
    void line_read(const script_line& line) override { into_.lines_told.push_back(line.number); }

   private:
    loaded& into_;
};

loaded load_bytes(const std::string& bytes) {
    loaded result{};
    line_numbers observer(result);
    MENU_TABLE table{};
    result.status = load_script_text(bytes.data(), bytes.size(), table, nullptr, &observer);
    result.records = table_records(table);
    result.shown = decoded_text(result.records.c_str());
    release_script(table);
    return result;
}

// Box drawing, Finnish letters and the bytes that stand for script codes.
const std::string EXTRA_CP437 =
    "[Merkit] \xC9\xCD\xBB \x84\x94\x86 \x8E\x99\x8F\n"
    "L\x84mp\x94 20\xF8"
    "C|L|\n"  // the degree sign is the comment code
    "a\xFF"
    "b|\xFA|\n";  // the no-break space is the separator code

TEST(LoaderUtf8Test, Utf8ScriptLoadsAsItsCodePage437Form) {
    const std::string cp437 =
        read_file(std::string(SOURCE_DIR) + "/demo/valikko.mnu") + EXTRA_CP437;
    const loaded from_cp437 = load_bytes(cp437);
    const loaded from_utf8 = load_bytes(to_utf8(cp437));
    const loaded from_bom = load_bytes(UTF8_BOM + to_utf8(cp437));
    ASSERT_EQ(from_cp437.status, LOAD_OK);
    EXPECT_FALSE(from_cp437.records.empty());
    EXPECT_EQ(from_utf8.status, LOAD_OK);
    EXPECT_EQ(from_utf8.records, from_cp437.records);
    EXPECT_EQ(from_bom.records, from_cp437.records);
    // Lines are numbered as in the file, the byte-order mark's line too.
    EXPECT_EQ(from_utf8.lines_told, from_cp437.lines_told);
    EXPECT_EQ(from_bom.lines_told, from_cp437.lines_told);
}

TEST(LoaderUtf8Test, WhatTellsUtf8FromCodePage437) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string records;
    };
    const std::string euro = "\xE2\x82\xAC";
    const std::vector<Case> cases = {
        {"ASCII", "[A]\nabc|1|\n", "[A] type=0 count=1 choosable=1\n  abc | 1 | <none> size=0\n"},
        {"BOM alone", UTF8_BOM, ""},
        {"BOM and an empty line", std::string(UTF8_BOM) + "\n", ""},
        {"a character code page 437 lacks", "[A]\n" + euro + "5|1|\n",
         "[A] type=0 count=1 choosable=1\n  ?5 | 1 | <none> size=0\n"},
        {"invalid UTF-8 after a BOM",
         std::string(UTF8_BOM) + "[A]\na\x84"
                                 "b|1|\n",
         "[A] type=0 count=1 choosable=1\n  a?b | 1 | <none> size=0\n"},
        // A stray continuation byte makes the whole file code page 437, also
        // the valid sequence before it.
        {"invalid UTF-8 stays code page 437", "[A]\n\xC3\xA4|1|\nk\x84ytt\x94|2|\n",
         "[A] type=0 count=2 choosable=2\n  \xC3\xA4 | 1 | <none> size=0\n"
         "  k\x84ytt\x94 | 2 | <none> size=0\n"},
        {"an overlong form is not UTF-8", "[A]\n\xC0\xAF|1|\n",
         "[A] type=0 count=1 choosable=1\n  \xC0\xAF | 1 | <none> size=0\n"},
        {"a surrogate is not UTF-8", "[A]\n\xED\xA0\x80|1|\n",
         "[A] type=0 count=1 choosable=1\n  \xED\xA0\x80 | 1 | <none> size=0\n"},
        // The multi-byte character may stand in a comment or before the first
        // header: the file is still UTF-8.
        {"UTF-8 only in a comment", "# \xC3\xA4\n[A]\n\xE2\x95\x90|1|\n",
         "[A] type=0 count=1 choosable=1\n  \xCD | 1 | <none> size=0\n"},
        {"UTF-8 in an escape", "[A]\n\\\xC3\xA4|1|\n",
         "[A] type=0 count=1 choosable=1\n  \x84 | 1 | <none> size=0\n"},
        {"UTF-8 after a comment on an item line", "[A]\nx|1|#\xC3\xA4\n\xC3\xA4|2|\n",
         "[A] type=0 count=2 choosable=2\n  x | 1 | <none> size=0\n  \x84 | 2 | <none> size=0\n"},
        // ◙ is the glyph of the line feed's code: it stays in its line.
        {"a control code's glyph",
         "[A]\nA\xE2\x97\x99"
         "B|1|\nC|2|\n",
         "[A] type=0 count=2 choosable=2\n  A\nB | 1 | <none> size=0\n  C | 2 | <none> size=0\n"},
        {"a code byte after a comment on an item line keeps code page 437",
         "[A]\nx|1|#\xFE\n\xC3\xA4|2|\n",
         "[A] type=0 count=2 choosable=2\n  x | 1 | <none> size=0\n  \xC3\xA4 | 2 | <none> "
         "size=0\n"},
    };
    for (const Case& c : cases) {
        const loaded result = load_bytes(c.bytes);
        EXPECT_EQ(result.status, LOAD_OK) << c.what;
        EXPECT_EQ(result.shown, c.records) << c.what;
    }
}

// 299 characters are kept, counted in code page 437: a UTF-8 line of 299
// two-byte letters (598 bytes) is kept whole, one of 300 loses its last.
TEST(LoaderUtf8Test, LinesKeep299CharactersCountedInCodePage437) {
    const std::string a_umlaut = "\xC3\xA4";
    std::string exact, longer;
    for (int i = 0; i < 299; ++i) exact += a_umlaut;
    longer = exact + "\xC3\xB6";
    // Four-byte characters that code page 437 lacks: '?' each.
    std::string wide;
    for (int i = 0; i < 320; ++i) wide += "\xF0\x9F\x98\x80";
    const loaded kept = load_bytes("[A]\n" + exact + "\n" + longer + "\n" + wide + "\nnext\n");
    const std::string umlauts(299, '\x84');
    EXPECT_EQ(kept.shown, "[A] type=0 count=4 choosable=0\n  " + umlauts +
                              " | <none> | <none> size=0\n  " + umlauts +
                              " | <none> | <none> size=0\n  " + std::string(299, '?') +
                              " | <none> | <none> size=0\n  next | <none> | <none> size=0\n");
}

TEST(LoaderUtf8Test, ConvertsAndReadsCharacters) {
    EXPECT_EQ(cp437_code_of(U'\u00E4'), 0x84);
    EXPECT_EQ(cp437_code_of(U'\u2550'), 0xCD);
    EXPECT_EQ(cp437_code_of(U'\u263A'), 0x01);
    EXPECT_EQ(cp437_code_of(U'\u00B0'), 0xF8);
    EXPECT_EQ(cp437_code_of(U'\u00A0'), 0xFF);
    EXPECT_EQ(cp437_code_of(U'\u20AC'), '?');
    EXPECT_EQ(cp437_code_of(U'\U0001F600'), '?');
    EXPECT_EQ(cp437_code_of(U'\t'), '\t');
    for (int code = 0x80; code < 0x100; ++code)
        EXPECT_EQ(cp437_code_of(cp437_to_unicode(static_cast<unsigned char>(code))), code);

    struct Case {
        std::string text;
        bool cut;
        utf8_reading reading;
    };
    const std::vector<Case> cases = {
        {"plain", false, utf8_reading::ascii},
        {"", false, utf8_reading::ascii},
        {"\xC3\xA4", false, utf8_reading::utf8},
        {"\xF4\x8F\xBF\xBF", false, utf8_reading::utf8},      // U+10FFFF
        {"\xF4\x90\x80\x80", false, utf8_reading::not_utf8},  // past U+10FFFF
        {"\xE0\x9F\xBF", false, utf8_reading::not_utf8},      // overlong
        {"a\xC3", false, utf8_reading::not_utf8},
        {"a\xC3", true, utf8_reading::ascii},  // cut inside its only character
        {"\xC3\xA4\xE2\x95", true, utf8_reading::utf8},
        {"\xC3\xA4\xE2\x41", true, utf8_reading::not_utf8},
        {"\x84", false, utf8_reading::not_utf8},
        {"\xFE", false, utf8_reading::not_utf8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_as_utf8(c.text.data(), c.text.size(), c.cut), c.reading) << c.text;
}

}  // namespace
