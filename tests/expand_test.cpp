// Text expansion of references and its bounds.
#include "interp/expand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interp/budget.h"
#include "interp/engine.h"
#include "interp/lookup.h"
#include "interp/scoped_text.h"
#include "run.h"
#include "script/codes.h"
#include "script/loader.h"
#include "test_support.h"
#include "valikko.h"

namespace {

void load_text(const std::string& text) {
    load_fresh_text(text);
}

// Takes ownership of the returned text and frees it. A null result becomes a visible marker, so it
// cannot be mistaken for an empty expansion.
std::string expanded(const std::string& text) {
    heap_text result(expand_text(text.c_str()));
    return result ? std::string(result.get()) : "<null>";
}

struct Case {
    const char* text;    // script characters
    std::string result;  // script characters unless raw
};

class ExpandTest : public testing::Test {
   protected:
    // Besides plain values, the script holds ones that lead back to themselves: self and grow
    // directly, ping and pong through each other, and deep, wide and many with more nesting or
    // more copies. They exercise the limits on expansion.
    void SetUp() override {
        load_text(
            "[x]=12|5\n"
            "[n]=3|5\n"
            "[item3]=kolme|9\n"
            "[px]=(py)|9\n"
            "[py]=v|9\n"
            "[a]=A|5\n"
            "[aB]=ab-arvo|40\n"
            "[b]=B|5\n"
            "[name]=x|5\n"
            "[self]=(self)|9\n"
            "[grow]=a(grow)|9\n"
            "[ping]=(pong)|9\n"
            "[pong]=(ping)|9\n"
            "[deep]=((deep))|9\n"
            "[wide]=((wide))((wide))((wide))((wide))|40\n"
            "[many]=(many)(many)(many)(many)(many)(many)|40\n"
            "[" +
            std::string(77, 'l') + "]=pitka|9\n");
        // A slot's text carries its own number, so a result such as arg3 names the slot that was
        // read.
        for (int16_t n = 0; n < ARG_SLOTS; ++n) set_arg(n, ("arg" + std::to_string(n)).c_str());
    }
    void TearDown() override { reset_engine(); }

    // Both sides pass through coded, which turns the parentheses into reference codes, so a
    // reference left in a result can be written in its readable form too.
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases)
            EXPECT_EQ(expanded(coded(c.text)), coded(c.result)) << "text: " << c.text;
    }
};

TEST_F(ExpandTest, ReplacesReferences) {
    // For (item(n)) the inner reference gives 3, the name becomes item3 and the result is kolme.
    // For (px) one pass gives (py) and the next gives v. An unknown name gives empty text, and the
    // text around it stays.
    check({
        {"plain text", "plain text"},
        {"", ""},
        {"Goto (x),5", "Goto 12,5"},
        {"(x)(x)", "1212"},
        {"a(nosuch)b", "ab"},
        {"()", ""},
        {"a()b", "ab"},
        {"(px)", "v"},           // a value's references are expanded by later passes
        {"(item(n))", "kolme"},  // a reference inside a name
        {"(a(b))", "ab-arvo"},
        {"((name))", "12"},  // the variable whose name is the value of name
        {"[x (x)]", "[x 12]"},
        {"@Set (x);1@", "@Set 12;1@"},
    });
}

TEST_F(ExpandTest, ReplacesArgumentReferences) {
    // The number ends at the first character that is not a digit, so (3abc) reads slot 3 and (%)
    // reads slot 0. 65539 is 65536 + 3 and so also means slot 3, while 12 and -1 are outside the
    // slots and give nothing.
    check({
        {"(2)", "arg2"},
        {"(%2)", "arg2"},
        {"(%)", "arg0"},
        {"(0)(9)", "arg0arg9"},
        {"(12)", ""},
        {"(%-1)", ""},
        {"(% 3)", "arg3"},
        {"(%+3)", "arg3"},
        {"(3abc)", "arg3"},
        {"(%(n))", "arg0"},   // an argument reference is not expanded inside
        {"(65539)", "arg3"},  // low 16 bits
    });
}

TEST_F(ExpandTest, UnmatchedAndPlainParentheses) {
    // In abc(x(x) the inner pair is closed but the outer reference is not, so everything from the
    // outer opening code onwards is dropped.
    check({
        {"abc(x", "abc"},
        {"abc(x(x)", "abc"},
        {"a)b", "a)b"},  // a closing code alone is ordinary text
        {"((((", ""},
        {"\\(x\\)", "\\(x\\)"},  // plain parentheses are no reference
    });
}

TEST_F(ExpandTest, VariableNamesOf79CharactersOrMoreGiveNothing) {
    std::string name77(77, 'l');
    EXPECT_EQ(expanded(coded("(" + name77 + ")")), "pitka");
    EXPECT_EQ(expanded(coded("(" + std::string(79, 'l') + ")")), "");
    // Only the reference with the overlong name vanishes; the characters on both sides of it
    // remain.
    EXPECT_EQ(expanded(coded("<(" + std::string(200, 'l') + ")>")), "<>");
}

TEST_F(ExpandTest, ResultsAreCutAt999Characters) {
    EXPECT_EQ(expanded(std::string(1200, 'p')), std::string(999, 'p'));
    // 995 characters leave room for 4 more, so kolme loses its last letter and the tail
    // disappears.
    std::string text = std::string(995, 'p') + coded("(item3)tail");
    EXPECT_EQ(expanded(text), std::string(995, 'p') + "kolm");
}

TEST_F(ExpandTest, SelfReferringValuesEnd) {
    struct Bounded {
        const char* text;
        std::string result;
    };
    // An even number of passes brings ping back to (ping), as pass 1 gives (pong) and pass 2
    // (ping). In grow a pass puts one more a in front, which makes 64 of them before the reference
    // that is left.
    const std::vector<Bounded> cases = {
        {"(self)", coded("(self)")},  // the last pass's text
        {"(ping)", coded("(ping)")},  // 64 passes: pong, ping, pong, ...
        {"(grow)", std::string(64, 'a') + coded("(grow)")},
    };
    for (const Bounded& c : cases) {
        // The steady clock is not moved by changes to the system time. The limit of 5 seconds is
        // wide, meant to catch runaway expansion and not to measure speed.
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(expanded(coded(c.text)), c.result) << c.text;
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 5.0) << c.text;
    }
}

TEST_F(ExpandTest, NestedNameExpansionsEnd) {
    // A value that brings back a reference inside a name nests expansions;
    // they end, whatever text they leave.
    for (const char* text : {"(deep)", "(wide)", "(many)", "((((((((deep))))))))"}) {
        heap_text result(expand_text(coded(text).c_str()));
        // Checked first because strlen must not be given null. Beyond that only the length limit
        // is tested, so the exact text left by these values may change.
        ASSERT_NE(result, nullptr) << text;
        EXPECT_LE(std::strlen(result.get()), 999u) << text;
    }
}

TEST_F(ExpandTest, ThousandNestedParentheses) {
    std::string nested = std::string(1000, '(') + "x" + std::string(1000, ')');
    EXPECT_EQ(expanded(coded(nested)), "");
    EXPECT_EQ(expanded(coded(std::string(1000, '('))), "");
    // Closing codes without an opening are ordinary text, so they are kept up to the usual 999
    // characters. The byte FB is the code that coded puts in for a closing parenthesis.
    EXPECT_EQ(expanded(coded(std::string(1000, ')'))), std::string(999, '\xFB'));
    // By the rules tested above, (x) gives 12, (12) is no slot and gives nothing, and () stays
    // empty through the remaining levels, so only a and b are left.
    std::string around = "a" + std::string(30, '(') + "x" + std::string(30, ')') + "b";
    EXPECT_EQ(expanded(coded(around)), "ab");
}

TEST_F(ExpandTest, NullAndInputUntouched) {
    // Null is passed through as null rather than turned into an empty text.
    EXPECT_EQ(expand_text(nullptr), nullptr);
    std::string text = coded("a(x)b");
    std::string before = text;
    heap_text result(expand_text(text.c_str()));
    EXPECT_EQ(text, before);
}

TEST_F(ExpandTest, FindClosing) {
    std::string text = coded("(a(b)c)d");
    // Nested pairs are skipped: from the opening code at index 0 the match is at 6, past the inner
    // one at 4. Starting at index 2 finds that inner one.
    EXPECT_EQ(find_closing(text.c_str(), CODE_REF_CLOSE) - text.c_str(), 6);
    EXPECT_EQ(find_closing(text.c_str() + 2, CODE_REF_CLOSE) - text.c_str(), 4);
    std::string open = coded("(a(b)c");
    // Without a match the result points at the terminating zero and is not null, so callers have
    // to test for the end of the text.
    EXPECT_EQ(find_closing(open.c_str(), CODE_REF_CLOSE), open.c_str() + open.size());
}

TEST_F(ExpandTest, ResolveReference) {
    std::string body = "item3";
    // The second pointer is the last character of the name, not the one after it; an end just
    // before the start therefore means an empty name.
    EXPECT_STREQ(resolve_reference(body.c_str(), body.c_str() + body.size() - 1), "kolme");
    EXPECT_STREQ(resolve_reference(body.c_str(), body.c_str() - 1), "");
    std::string number = "4";
    // This compares addresses, not characters: the argument's own text is handed back without a
    // copy, so a caller must not free it. The same holds for NO_TEXT below, where 10 is one past
    // the last slot.
    EXPECT_EQ(resolve_reference(number.c_str(), number.c_str()), get_arg(4));
    std::string out_of_range = "10";
    EXPECT_EQ(resolve_reference(out_of_range.c_str(), out_of_range.c_str() + 1), NO_TEXT);
}

}  // namespace
