// Variables: lookup through variable sections, values as text, 16-bit
// integers and reals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interp/budget.h"
#include "interp/engine.h"
#include "interp/lookup.h"
#include "run.h"
#include "script/codes.h"
#include "script/loader.h"
#include "test_support.h"
#include "valikko.h"

namespace {

void load_text(const std::string& text) {
    load_fresh_text(text);
}

class VariablesTest : public testing::Test {
   protected:
    void TearDown() override { reset_engine(); }
};

TEST_F(VariablesTest, FindVarTakesTheFirstItemOfAUsableVariableSection) {
    // Sections are numbered from 0 in script order: n, e, m, s, t, two, so index 5 further down is
    // [two], whose second item plays no part.
    load_text(
        "[n]=7|3\n[e]=|\n[m]=\n|\n[s]\nplain|k\n[t]-\nx\n[two]=first|9\nsecond|9\n[v]\n[v]=x|5\n");
    struct Case {
        const char* name;
        const char* value;  // "<none>": not a variable
    };
    const std::vector<Case> cases = {
        {"n", "7"},           {"e", "<none>"},  // no value and no length: no buffer
        {"m", "<none>"},      {"s", "<none>"},  // not a variable section
        {"t", "<none>"},      {"two", "first"},
        {"v", "<none>"},  // the first matching section decides
        {"nosuch", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(value_of(c.name), c.value) << c.name;
    MENU* two = menu_table().menus[5];
    EXPECT_EQ(find_var("two"), &two->items[0]);
    EXPECT_EQ(find_var(nullptr), nullptr);
}

TEST_F(VariablesTest, NamesWithAndWithoutBracketCodes) {
    load_text("[baud]=9600|5\n");
    EXPECT_EQ(value_of("baud"), "9600");
    EXPECT_EQ(value_of(coded("[baud]").c_str()), "9600");
    EXPECT_EQ(value_of("[baud]"), "<none>") << "plain brackets are not bracket codes";
    EXPECT_EQ(value_of("Baud"), "<none>");
}

TEST_F(VariablesTest, NamesAreExpanded) {
    load_text("[n]=3|2\n[item3]=kolme|9\n[p]=ite|5\n[q]=m3|5\n");
    // (n) is replaced by 3 before the lookup, so item(n) asks for item3; below, ite and m3 join
    // into the same name.
    EXPECT_EQ(value_of(coded("item(n)").c_str()), "kolme");
    EXPECT_EQ(value_of(coded("(p)(q)").c_str()), "kolme");
}

TEST_F(VariablesTest, PatternSectionsShareOneBuffer) {
    load_text("[tmp*]=|10\n[other]=o|3\n");
    // The * stands for any run of characters, an empty one included, so tmp1, tmp2 and tmp reach
    // the same section and its single buffer.
    EXPECT_EQ(set_var("tmp1", "yksi"), 0);
    EXPECT_EQ(value_of("tmp2"), "yksi");
    EXPECT_EQ(value_of("tmp"), "yksi");
    EXPECT_EQ(value_of("other"), "o");
}

TEST_F(VariablesTest, AStarSectionFirstHidesEveryVariable) {
    // [*] matches every name and comes first, but is no variable section; the lookup ends there
    // without trying [a] or [b].
    load_text("[*]\nx\n[a]=1|3\n[b]=2|3\n");
    EXPECT_EQ(get_var("a"), nullptr);
    EXPECT_EQ(set_var("b", "5"), 1);
}

TEST_F(VariablesTest, NameWithABlankOverwritesArgumentSlots) {
    load_text("[v*]=val|5\n");
    set_arg(0, "keep");
    set_arg(1, "keep");
    set_arg(2, "keep");
    // The part after the blank, x, lands in slot 0 and slot 1 is emptied, while slot 2 keeps its
    // text.
    EXPECT_EQ(value_of("v x"), "val");
    EXPECT_STREQ(get_arg(0), "x");
    EXPECT_STREQ(get_arg(1), "");
    EXPECT_STREQ(get_arg(2), "keep");
}

TEST_F(VariablesTest, LongNamesLoseTheirClosingBracket) {
    // Bracketed names go into 80 bytes: 77 letters, two brackets and the terminator fill them
    // exactly. With 78 letters the ] falls off, and the pattern, which ends in ], no longer
    // matches.
    std::string name77(77, 'a'), name78(78, 'a');
    load_text("[" + name77 + "]=yes|3\n[" + name78 + "*]=no|3\n");
    EXPECT_EQ(value_of(name77.c_str()), "yes");
    EXPECT_EQ(value_of(name78.c_str()), "<none>");
}

TEST_F(VariablesTest, SetVarCopiesWithinTheCapacity) {
    // A length of 3 holds three characters. [w] gives none, so its written value sets the
    // capacity, trailing blanks included: abc and two blanks make five, and longer is stored as
    // longe. [e] has neither and refuses a value.
    load_text("[n]=7|3\n[e]=|\n[big]=|32767\n[w]=abc  \n");
    struct Case {
        const char* name;
        const char* value;  // null: no value
        int16_t result;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"n", "12345", 0, "123"},    {"n", "", 0, ""},        {"n", nullptr, 0, ""},
        {"n", "9", 0, "9"},          {"e", "x", 1, "<none>"}, {"nosuch", "x", 1, "<none>"},
        {"w", "longer", 0, "longe"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set_var(c.name, c.value), c.result) << c.name;
        EXPECT_EQ(value_of(c.name), c.stored) << c.name;
    }
    std::string huge(40000, 'h');
    EXPECT_EQ(set_var("big", huge.c_str()), 0);
    EXPECT_EQ(value_of("big"), std::string(32766, 'h'));
}

TEST_F(VariablesTest, SetVarFromItsOwnValue) {
    load_text("[v]=abcdef|9\n");
    // Source and destination overlap. Each step starts from what the one before left: abcdef, cdef
    // from offset 2, then nothing from offset 4.
    EXPECT_EQ(set_var("v", get_var("v")), 0);
    EXPECT_EQ(value_of("v"), "abcdef");
    EXPECT_EQ(set_var("v", get_var("v") + 2), 0);
    EXPECT_EQ(value_of("v"), "cdef");
    EXPECT_EQ(set_var("v", get_var("v") + 4), 0);  // its own terminator
    EXPECT_EQ(value_of("v"), "");
}

TEST_F(VariablesTest, Integers) {
    load_text("[i]=|20\n[s]=|2\n");
    struct Case {
        const char* text;
        int16_t value;
    };
    // Reading skips white space, takes one sign and digits, and keeps the low 16 bits: 65537 -
    // 65536 gives 1, and 99999999999 ends in 0xE7FF, which is -6145 as int16_t.
    const std::vector<Case> reads = {
        {"12abc", 12},     {"  -7", -7},           {"abc", 0},        {"", 0},
        {"32768", -32768}, {"65537", 1},           {"-32769", 32767}, {"\t\n+5", 5},
        {"- 5", 0},        {"99999999999", -6145}, {"007", 7},        {"+-3", 0},
    };
    for (const Case& c : reads) {
        set_var("i", c.text);
        EXPECT_EQ(get_var_int("i"), c.value) << c.text;
    }
    const std::vector<Case> writes = {{"-32768", -32768}, {"0", 0}, {"32767", 32767}, {"-1", -1}};
    for (const Case& c : writes) {
        EXPECT_EQ(set_var_int("i", c.value), 0);
        EXPECT_EQ(value_of("i"), c.text);
    }
    // A number is cut like other text and still counts as stored: 12345 in two characters becomes
    // 12, with result 0.
    EXPECT_EQ(set_var_int("s", 12345), 0);
    EXPECT_EQ(value_of("s"), "12");
    EXPECT_EQ(set_var_int("nosuch", 1), 1);
    EXPECT_EQ(get_var_int("nosuch"), 0);
}

TEST_F(VariablesTest, Reals) {
    load_text("[r]=|30\n");
    struct Write {
        double x;
        const char* text;
    };
    // Six significant digits, as %g writes them: 1234567 is rounded to 1.23457e+06 and 123456
    // stays whole. The exponent form starts below 0.0001, so 1e-5 gets it.
    const std::vector<Write> writes = {
        {2.5e6, "2.5e+06"},       {0.5, "0.5"},    {2.0, "2"},         {3, "3"},
        {1234567, "1.23457e+06"}, {1e-5, "1e-05"}, {0.0001, "0.0001"}, {-1.5, "-1.5"},
        {123456, "123456"},
    };
    for (const Write& w : writes) {
        EXPECT_EQ(set_var_real("r", w.x), 0);
        EXPECT_EQ(value_of("r"), w.text) << w.x;
    }
    struct Read {
        const char* text;
        double x;
    };
    // The longest decimal prefix counts: an e without digits is left out, so 1e+ gives 1, and 0x10
    // stops at the x. The words inf and nan are no numbers here.
    const std::vector<Read> reads = {
        {"3.5abc", 3.5}, {"  -2e3", -2000}, {"abc", 0}, {".5", 0.5}, {"5.", 5},
        {"1e", 1},       {"1e+", 1},        {"inf", 0}, {"nan", 0},  {"0x10", 0},
        {"+.25e1", 2.5}, {"", 0},           {"-", 0},   {".", 0},    {"\t7", 7},
    };
    for (const Read& r : reads) {
        set_var("r", r.text);
        EXPECT_DOUBLE_EQ(get_var_real("r"), r.x) << r.text;
    }
    EXPECT_EQ(set_var_real("nosuch", 1.0), 1);
    EXPECT_DOUBLE_EQ(get_var_real("nosuch"), 0.0);
}

TEST_F(VariablesTest, ValuesKeepInternalCodes) {
    load_text("[cmd]=@Clear@|20\n");
    // The @ comes back as the engine's internal code, not as the plain character, hence the coded
    // text.
    EXPECT_EQ(value_of("cmd"), coded("@Clear@"));
}

}  // namespace
