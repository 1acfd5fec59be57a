// The application's UTF-8 helpers: set_var_utf8 stores a UTF-8 text as the
// code page 437 the engine holds, utf8_var gives a value back as UTF-8, cut
// at a whole character to the caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interp/engine.h"
#include "test_support.h"
#include "valikko.h"

namespace {

class Utf8VariablesTest : public testing::Test {
   protected:
    void TearDown() override { reset_engine(); }
};

// utf8_var into a buffer of SIZE bytes; "<null>" when it returns null.
// The bytes past SIZE must be left alone.
std::string utf8_value(const char* name, int16_t size) {
    std::vector<char> buffer(static_cast<std::size_t>(size) + 8, 'X');
    const char* got = utf8_var(name, buffer.data(), size);
    for (std::size_t i = static_cast<std::size_t>(size); i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 'X') << name << ": byte " << i << " written past the buffer of "
                                  << size;
    if (!got) return "<null>";
    EXPECT_EQ(got, buffer.data()) << "utf8_var returns the caller's buffer";
    return got;
}

TEST_F(Utf8VariablesTest, TextGoesInAsCodePage437AndComesBackAsUtf8) {
    load_fresh_text("[t]=|40\n");
    struct Case {
        const char* utf8;
        const char* cp437;  // what get_var gives
        const char* back;   // what utf8_var gives
    };
    const std::vector<Case> cases = {
        {"Hyvää", "Hyv\x84\x84", "Hyvää"},
        {"ÄÖÅ äöå", "\x8E\x99\x8F \x84\x94\x86", "ÄÖÅ äöå"},
        {"╔═╗ │ █", "\xC9\xCD\xBB \xB3 \xDB", "╔═╗ │ █"},
        {"Ω ß µ", "\xEA \xE1 \xE6", "Ω ß µ"},
        {"plain ASCII", "plain ASCII", "plain ASCII"},
        {"", "", ""},
        // What code page 437 lacks, and bytes that are no UTF-8, become '?'.
        {"5 €", "5 ?", "5 ?"},
        {"ő", "?", "?"},
        {"a\xC3", "a?", "a?"},
        {"\xFF\xFE", "??", "??"},
        // Code page 437's 0xF8-0xFF are the engine's internal codes: taken
        // in, ■ would start a command and ° a comment.
        {"20°C", "20?C", "20?C"},
        {"■Clear■", "?Clear?", "?Clear?"},
        {"∙·√ⁿ²\u00A0", "??????", "??????"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(set_var_utf8("t", c.utf8), 0) << c.utf8;
        EXPECT_EQ(value_of("t"), c.cp437) << c.utf8;
        EXPECT_EQ(utf8_value("t", 100), c.back) << c.utf8;
    }
}

TEST_F(Utf8VariablesTest, ASmallBufferIsCutAtAWholeCharacter) {
    load_fresh_text("[t]=|40\n");
    ASSERT_EQ(set_var_utf8("t", "Hyvää"), 0);  // H y v: one byte each, ä: two
    struct Case {
        int16_t size;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {1, ""},     {2, "H"},    {4, "Hyv"},   {5, "Hyv"},  // ä and the end need 3
        {6, "Hyvä"}, {7, "Hyvä"}, {8, "Hyvää"}, {9, "Hyvää"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_value("t", c.size), c.expected) << c.size;

    ASSERT_EQ(set_var_utf8("t", "═╗"), 0);  // three bytes each
    for (const Case& c : std::vector<Case>{{3, ""}, {4, "═"}, {6, "═"}, {7, "═╗"}})
        EXPECT_EQ(utf8_value("t", c.size), c.expected) << c.size;
}

TEST_F(Utf8VariablesTest, TheCapacityCountsCharactersNotUtf8Bytes) {
    load_fresh_text("[t]=|3\n");
    ASSERT_EQ(set_var_utf8("t", "äöåÄÖ"), 0);  // ten UTF-8 bytes, five characters
    EXPECT_EQ(value_of("t"), "\x84\x94\x86");
    EXPECT_EQ(utf8_value("t", 100), "äöå");
}

TEST_F(Utf8VariablesTest, NamesAreUtf8Too) {
    // The script is code page 437 bytes: the variable is määrä.
    load_fresh_text("[m\x84\x84r\x84]=7|5\n");
    EXPECT_EQ(utf8_value("määrä", 10), "7");
    ASSERT_EQ(set_var_utf8("määrä", "42"), 0);
    EXPECT_EQ(value_of("m\x84\x84r\x84"), "42");
    EXPECT_EQ(utf8_value("maara", 10), "<null>");
}

TEST_F(Utf8VariablesTest, TheScriptsCodesComeBackAsItsCharacters) {
    load_fresh_text("[cmd]=@Clear@(x)|20\n");
    EXPECT_EQ(value_of("cmd"), coded("@Clear@(x)"));
    EXPECT_EQ(utf8_value("cmd", 100), "@Clear@(x)");
}

TEST_F(Utf8VariablesTest, NoVariableAndBadArguments) {
    load_fresh_text("[t]=x|5\n");
    char buffer[10] = "unchanged";
    EXPECT_EQ(set_var_utf8("nosuch", "ä"), 1);
    EXPECT_EQ(set_var_utf8(nullptr, "ä"), 1);
    EXPECT_EQ(set_var_utf8("t", nullptr), 1);
    EXPECT_EQ(value_of("t"), "x");
    EXPECT_EQ(utf8_var("nosuch", buffer, sizeof buffer), nullptr);
    EXPECT_EQ(utf8_var(nullptr, buffer, sizeof buffer), nullptr);
    EXPECT_EQ(utf8_var("t", nullptr, 10), nullptr);
    EXPECT_EQ(utf8_var("t", buffer, 0), nullptr);
    EXPECT_EQ(utf8_var("t", buffer, -1), nullptr);
    EXPECT_STREQ(buffer, "unchanged");
}

}  // namespace
