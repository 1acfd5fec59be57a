// Section lookup: wildcard names in load order, call arguments, bracketed
// names, showing by a plain name.
#include "interp/lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/memory_console.h"
#include "interp/budget.h"
#include "interp/engine.h"
#include "interp/menu_loop.h"
#include "run.h"
#include "screen/screen.h"
#include "script/codes.h"
#include "script/loader.h"
#include "test_support.h"
#include "valikko.h"

namespace {

void load_text(const std::string& text) {
    load_fresh_text(text);
}

std::string name_of(const MENU* section) {
    return section ? section->name : "<none>";
}

// A lookup is more than a query: a match may also store call arguments in the slots, and each one
// draws on the budget that a key read renews.
MENU* find(const std::string& script_name) {
    return find_menu(menu_table().menus, coded(script_name).c_str());
}

std::vector<std::string> all_slots() {
    std::vector<std::string> slots;
    for (int16_t n = 0; n < ARG_SLOTS; ++n) slots.push_back(get_arg(n));
    return slots;
}

// Puts the same marker in each slot, so that a later all_slots() shows which slots a call wrote
// and which it left alone.
void fill_slots(const char* text) {
    for (int16_t n = 0; n < ARG_SLOTS; ++n) set_arg(n, text);
}

class LookupTest : public testing::Test {
   protected:
    // A test's MemoryConsole is a local of the test body and is already destroyed when this runs,
    // so the engine's pointer to it is dropped before anything else happens.
    void TearDown() override {
        set_console(nullptr);
        reset_engine();
    }
};

// [Dos*] stands before [Dos1] and [Dos(v)x], so it takes their lookups too. The variable v holds
// 1, which turns [Dos(v)x] into [Dos1x]; the unknown name in [Exa(nosuch)ct] expands to nothing
// and leaves [Exact]. A question mark needs exactly one character, so [Q] finds nothing.
TEST_F(LookupTest, FirstMatchingSectionInLoadOrderWins) {
    load_text(
        "[Dos*]\n[Dos1]\n[Exact]\n[]\n[Q?]\n[v]=1|3\n[Dos(v)x]\n[Name with blank]\n[Message*]\n"
        "[Message2]\n");
    struct Case {
        const char* lookup;  // script characters
        const char* found;   // "<none>" when nothing matches
    };
    const std::vector<Case> cases = {
        {"[Dos1]", "[Dos*]"},
        {"[Dos 1;2]", "[Dos*]"},
        {"[Exact]", "[Exact]"},
        {"[exact]", "<none>"},  // names are case-sensitive
        {"[]", "[]"},
        {"[Qa]", "[Q?]"},
        {"[Q]", "<none>"},
        {"[Dos(v)x]", "[Dos*]"},  // the looked-up name is expanded...
        {"[Exa(nosuch)ct]", "[Exact]"},
        {"[Name with blank]", "[Name with blank]"},
        {"[Message2]", "[Message*]"},
        {"Exact", "<none>"},  // without brackets
    };
    for (const Case& c : cases) {
        MENU* found = find(c.lookup);
        std::string expected = std::string(c.found) == "<none>" ? "<none>" : coded(c.found);
        EXPECT_EQ(name_of(found), expected) << "lookup " << c.lookup;
    }
}

TEST_F(LookupTest, SectionNamesAreUsedAsLoaded) {
    // ...but a section's own name is never expanded.
    load_text("[v]=1|3\n[Dos(v)]\n");
    // Both lookups ask for [Dos1], the first directly and the second once v has become 1. The
    // section is still called Dos(v), parentheses included, so neither matches it.
    EXPECT_EQ(find("[Dos1]"), nullptr);
    EXPECT_EQ(find("[Dos(v)]"), nullptr) << "the lookup expands to [Dos1]";
}

TEST_F(LookupTest, BlankInLookupIsPartOfTheText) {
    load_text("[Dos1]\n");
    // The name is not cut at its blank before matching: "Dos 1" is compared whole, and it differs
    // from "Dos1" by one character.
    EXPECT_EQ(find("[Dos 1]"), nullptr);
}

TEST_F(LookupTest, EmptyNameAndStar) {
    load_text("[]\n");
    EXPECT_NE(find("[]"), nullptr);
    EXPECT_EQ(find("[x]"), nullptr);
    load_text("[*]\n");
    // A star also matches no characters at all, so [*] answers even the empty name.
    EXPECT_NE(find("[]"), nullptr);
    EXPECT_NE(find("[anything]"), nullptr);
}

TEST_F(LookupTest, NothingToFind) {
    load_text("[A]\n");
    // A null name finds nothing even when sections are loaded.
    EXPECT_EQ(find_menu(menu_table().menus, nullptr), nullptr);
    reset_engine();
    // The name was loaded a moment ago, but reset_engine leaves no sections behind, and a lookup
    // in the empty table ends in null.
    EXPECT_EQ(find_menu(menu_table().menus, coded("[A]").c_str()), nullptr);
}

// Self-doubling values in self-showing sections can ask for lookups without
// end; between two key reads the lookups have a budget.
TEST_F(LookupTest, LookupsBetweenKeyReadsAreBudgeted) {
    // The table has 101 sections: [A], 99 fillers and [Last]. Finding [A] costs one comparison and
    // finding [Last] costs 101, so one script can exhaust either limit.
    std::string script = "[A]\n";
    for (int i = 0; i < 99; ++i) script += "[P" + std::to_string(i) + "]\n";
    script += "[Last]\n";
    load_text(script);
    MemoryConsole screen;
    set_console(&screen);
    long found = 0;
    // [A] is always there, so a null result can only mean a refused lookup. The loop asks ten
    // times more than allowed, and those ten must fail.
    for (long i = 0; i < MAX_LOOKUPS_PER_KEY + 10; ++i) found += find("[A]") != nullptr;
    EXPECT_EQ(found, MAX_LOOKUPS_PER_KEY);
    // The key has to be queued first, because reading from an empty MemoryConsole throws
    // input_ended.
    screen.push_key('x');
    read_key();  // a key read starts a new budget
    // Lookups that walk the whole table use up the comparisons first.
    long last_found = 0;
    for (long i = 0; i < MAX_COMPARISONS_PER_KEY / 100 + 10; ++i)
        last_found += find("[Last]") != nullptr;
    // The budget is checked before a walk, not during it, so a lookup that starts with a little
    // left still finishes. With a limit of 1000, nine walks would use 909, the tenth would still
    // be served and reach 1010, and the eleventh would be refused: 1000 / 101 + 1 = 10.
    EXPECT_EQ(last_found, MAX_COMPARISONS_PER_KEY / 101 + 1);
    // With the comparisons used up, even a section that is first in the table is refused.
    EXPECT_EQ(name_of(find("[A]")), "<none>");
    // A key read starts a new budget.
    screen.push_key('x');
    read_key();
    EXPECT_EQ(name_of(find("[A]")), coded("[A]"));
}

// A star pattern costs up to text length times pattern length to match, so
// long names use the comparison budget sooner than short ones.
TEST_F(LookupTest, LongNamesWeighMoreInTheBudget) {
    // The wanted name is 150 letters a with no b, so this pattern matches almost to its end and
    // then fails. A hundred copies stand before the section that does match, and each lookup has
    // to get past all of them.
    const std::string pattern = "[*" + std::string(150, 'a') + "*b]";
    std::string script;
    for (int i = 0; i < 100; ++i) script += pattern + "\n";
    script += "[" + std::string(150, 'a') + "]\n";
    load_text(script);
    MemoryConsole screen;
    set_console(&screen);
    const std::string wanted = "[" + std::string(150, 'a') + "]";
    long found = 0;
    for (long i = 0; i < MAX_COMPARISONS_PER_KEY / 100 + 10; ++i)
        found += find(wanted.c_str()) != nullptr;
    EXPECT_GT(found, 0);
    // With short names about MAX_COMPARISONS_PER_KEY / 101 lookups would succeed. Long names must
    // allow less than a fiftieth of that, yet at least one.
    EXPECT_LT(found, MAX_COMPARISONS_PER_KEY / 101 / 50);
}

TEST_F(LookupTest, SuccessfulLookupCapturesArguments) {
    load_text("[Dos*]\n[x*]\n");
    fill_slots("keep");
    ASSERT_NE(find("[Dos 1;2]"), nullptr);
    // Two arguments fill three slots: an empty text follows the last one as an end mark. The slots
    // after it keep what they held, so old values can remain there.
    std::vector<std::string> expected = {"1",    "2",    "",     "keep", "keep",
                                         "keep", "keep", "keep", "keep", "keep"};
    EXPECT_EQ(all_slots(), expected);

    fill_slots("keep");
    EXPECT_EQ(find("[None 1;2]"), nullptr);
    EXPECT_EQ(all_slots(), std::vector<std::string>(ARG_SLOTS, "keep"))
        << "a failed lookup stores nothing";

    fill_slots("keep");
    ASSERT_NE(find("[Dos]"), nullptr);
    EXPECT_EQ(all_slots(), std::vector<std::string>(ARG_SLOTS, "keep"))
        << "a name without a blank stores nothing";
}

TEST_F(LookupTest, CapturesArgumentsFromNames) {
    struct Case {
        const char* name;  // script characters
        // The return value counts the slots written, end mark included, so "1;2" in brackets gives
        // 3.
        int16_t stored;
        std::vector<std::string> slots;  // slots 0.. that are checked
    };
    // "[Dos ]" has a blank with nothing after it, which is one empty argument and the end mark.
    // Eleven arguments fill all ten slots, leaving no room for k or an end mark. The last name has
    // no closing bracket and gets no end mark: three arguments, three slots. Its literal is split
    // so that the digits are not read as part of the hex escapes.
    const std::vector<Case> cases = {
        {"[Dos 1;2]", 3, {"1", "2", "", "keep"}},
        {"[Dos]", 0, {"keep"}},
        {"[Dos ]", 2, {"", "", "keep"}},
        {"[Dos a b;c d]", 3, {"a b", "c d", "", "keep"}},
        {"[x a;b;c;d;e;f;g;h;i;j;k]", 10, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
        {"[Dos 1;;3]", 4, {"1", "", "3", "", "keep"}},
        {"[a b c]", 2, {"b c", "", "keep"}},  // only the first blank separates
        {"x 1\xFF"
         "2\xFF"
         "3",
         3,
         {"1", "2", "3", "keep"}},
    };
    for (const Case& c : cases) {
        fill_slots("keep");
        std::string name = coded(c.name);
        EXPECT_EQ(capture_args(name.c_str()), c.stored) << c.name;
        for (size_t n = 0; n < c.slots.size(); ++n)
            EXPECT_EQ(get_arg(static_cast<int16_t>(n)), c.slots[n]) << c.name << " slot " << n;
    }
}

TEST_F(LookupTest, LongNamesAndArgumentsAreCut) {
    fill_slots("keep");
    std::string long_argument(60, 'a');
    std::string name = coded("[x " + long_argument + "]");
    // The name is 64 characters long, so its closing bracket is still seen and the end mark is
    // stored: one argument cut to 49 characters, plus the empty slot.
    EXPECT_EQ(capture_args(name.c_str()), 2);
    EXPECT_EQ(get_arg(0), std::string(49, 'a'));
    EXPECT_STREQ(get_arg(1), "");

    // Only the first 79 characters of a name take part.
    fill_slots("keep");
    // "[x " and 76 letters make exactly 79 characters, so ";c]" is never read. Without the
    // separator and the closing bracket there is neither a second argument nor an end mark, and
    // slot 1 keeps its text.
    std::string long_name = coded("[x " + std::string(76, 'b') + ";c]");
    EXPECT_EQ(capture_args(long_name.c_str()), 1);
    EXPECT_EQ(get_arg(0), std::string(49, 'b'));
    EXPECT_STREQ(get_arg(1), "keep");
}

TEST_F(LookupTest, ArgumentSlots) {
    reset_engine();
    EXPECT_EQ(all_slots(), std::vector<std::string>(ARG_SLOTS, ""));
    EXPECT_EQ(set_arg(3, "three"), 0);
    EXPECT_STREQ(get_arg(3), "three");
    // A null text counts as success but changes nothing; clearing a slot takes an empty string.
    EXPECT_EQ(set_arg(3, nullptr), 0);
    EXPECT_STREQ(get_arg(3), "three");
    // Slot numbers run from 0 to 9. Outside them set_arg returns 1 and get_arg returns NO_TEXT
    // instead of reading past the array.
    EXPECT_EQ(set_arg(10, "x"), 1);
    EXPECT_EQ(set_arg(-1, "x"), 1);
    EXPECT_EQ(get_arg(10), NO_TEXT);
    EXPECT_EQ(get_arg(-1), NO_TEXT);
    EXPECT_EQ(set_arg(0, std::string(80, 'z').c_str()), 0);
    EXPECT_EQ(get_arg(0), std::string(49, 'z'));
    // Since callers get the slot's own address, the text they hold changes with the next set_arg
    // or argument-storing lookup on that slot.
    EXPECT_EQ(get_arg(0), engine().arg_slots[0]) << "the slot itself, not a copy";
}

TEST_F(LookupTest, BuildsBracketedNames) {
    struct Case {
        const char* name;  // script characters
        const char* suffix;
        int16_t size;
        const char* result;  // script characters
    };
    // Brackets are added only where missing, and a suffix goes inside the closing one: "[x]" and
    // "2" give "[x2]". The size includes the terminating zero, so in 5 bytes "ab" fits as "[ab]"
    // while "abc" loses its closing bracket.
    const std::vector<Case> cases = {
        {"Dos", "1", 80, "[Dos1]"},  {"Dos", "*", 80, "[Dos*]"}, {"ret", nullptr, 80, "[ret]"},
        {"[x]", nullptr, 80, "[x]"}, {"[x]", "2", 80, "[x2]"},   {"[x", nullptr, 80, "[x]"},
        {"x]", nullptr, 80, "[x]"},  {"", nullptr, 80, "[]"},    {"abcdef", nullptr, 5, "[abc"},
        {"abc", nullptr, 5, "[abc"}, {"ab", nullptr, 5, "[ab]"}, {"[ab]", "cd", 6, "[abcd"},
        {"[x]", "", 80, "[x]"},      {"x", "(y)", 80, "[x(y)]"},
    };
    for (const Case& c : cases) {
        // The buffer has exactly the stated size and no zero in it, so the terminator has to come
        // from bracket_name.
        std::vector<char> dest(static_cast<size_t>(c.size), '#');
        std::string name = coded(c.name);
        std::string suffix = c.suffix ? coded(c.suffix) : "";
        char* result =
            bracket_name(dest.data(), c.size, name.c_str(), c.suffix ? suffix.c_str() : nullptr);
        EXPECT_EQ(result, dest.data());
        EXPECT_EQ(std::string(dest.data()), coded(c.result))
            << c.name << " + " << (c.suffix ? c.suffix : "(none)") << " in " << c.size;
    }
}

TEST_F(LookupTest, BracketNameOfAPlainNameLongerThan77LosesItsClose) {
    char dest[80];
    std::string name(78, 'n');
    bracket_name(dest, sizeof dest, name.c_str(), nullptr);
    // The opening bracket and 78 letters fill all 79 usable characters. With 77 letters the
    // closing bracket still fits, at index 78.
    EXPECT_EQ(std::strlen(dest), 79u);
    EXPECT_NE(static_cast<unsigned char>(dest[78]), CODE_NAME_CLOSE);
    name.resize(77);
    bracket_name(dest, sizeof dest, name.c_str(), nullptr);
    EXPECT_EQ(static_cast<unsigned char>(dest[78]), CODE_NAME_CLOSE);
}

TEST_F(LookupTest, OneCharText) {
    EXPECT_STREQ(one_char_text('a'), "a");
    EXPECT_EQ(one_char_text('\xFC')[0], '\xFC');
    EXPECT_EQ(one_char_text('\xFC')[1], 0);
}

// The display callback is a free function with no state of its own, so the section it was handed
// is kept here. Set it to null before each call, or an earlier case's section would look like a
// new one.
MENU* displayed = nullptr;
int16_t record_display(MENU* section) {
    displayed = section;
    return 0;
}

TEST_F(LookupTest, CallSectionTakesPlainOrCodedBrackets) {
    load_text("[MenuBegin]\n[Half\n[v]=|5\n");
    struct Case {
        std::string name;
        const char* found;  // script characters, or null
    };
    const std::vector<Case> cases = {
        {"[MenuBegin]", "[MenuBegin]"},
        {coded("[MenuBegin]"), "[MenuBegin]"},
        {"[Half", "[Half"},  // only the first bracket converted
        {"[Half]", nullptr},
        {"MenuBegin", nullptr},
        {"[v]", "[v]"},
    };
    for (const Case& c : cases) {
        displayed = nullptr;
        const char* result = call_section(c.name.c_str(), record_display);
        if (c.found) {
            // NO_TEXT means that the section was found and displayed, null that it was not; the
            // two must not be treated alike.
            EXPECT_EQ(result, NO_TEXT) << c.name;
            EXPECT_EQ(name_of(displayed), coded(c.found)) << c.name;
        } else {
            EXPECT_EQ(result, nullptr) << c.name;
            EXPECT_EQ(displayed, nullptr) << c.name;
        }
    }
    EXPECT_EQ(call_section(nullptr, record_display), nullptr);
}

TEST_F(LookupTest, ShowSectionByNameShowsIt) {
    MemoryConsole screen;
    set_console(&screen);
    load_text("[Hello]\nHei maailma\n");
    EXPECT_EQ(show_section_by_name("[Hello]"), NO_TEXT);
    // row_text pads the row to the full screen width, so only the written part is compared.
    EXPECT_EQ(screen.row_text(0).substr(0, 11), "Hei maailma");
    EXPECT_EQ(show_section_by_name("[Nothing]"), nullptr);
}

TEST_F(LookupTest, TypeSetsAndCodes) {
    struct Case {
        const int16_t* set;
        const char* set_name;
        std::vector<int16_t> members;
    };
    const std::vector<Case> cases = {
        {header_types, "header_types", {1, 2}},
        {left_trim_types, "left_trim_types", {2, 5}},
        {keep_trailing_types, "keep_trailing_types", {3}},
        {variable_types, "variable_types", {3}},
        {message_hook_types, "message_hook_types", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        // The range goes past the listed members on both sides, so a set that runs on beyond its
        // end or accepts a negative code is caught.
        for (int16_t code = -1; code <= 6; ++code) {
            bool member = std::find(c.members.begin(), c.members.end(), code) != c.members.end();
            EXPECT_EQ(type_in_set(c.set, code), member ? 1 : 0) << c.set_name << " " << code;
        }
    }
    // Only the low byte counts. Where char is signed, '\xFC' arrives as -4, and both -4 and 0x1FC
    // have 0xFC as their low byte.
    EXPECT_EQ(same_code('\xFC', 0xFC), 1);
    EXPECT_EQ(same_code(-4, 0xFC), 1);
    EXPECT_EQ(same_code(0x1FC, 0xFC), 1);
    EXPECT_EQ(same_code('[', 0xFC), 0);
}

}  // namespace
