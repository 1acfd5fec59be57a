// The menu loop: start section, key choice, actions, the section stack,
// hooks, header sections, messages and the display bounds.
#include "interp/menu_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/memory_console.h"
#include "interp/budget.h"
#include "interp/commands.h"
#include "interp/engine.h"
#include "interp/lookup.h"
#include "run.h"
#include "screen/screen.h"
#include "script/codes.h"
#include "script/loader.h"
#include "test_support.h"
#include "valikko.h"

namespace {

// Leaves an A in log, so a test can see where the application's call falls among the letters that
// the hooks append. The 5 it returns ends up in ret.
int16_t app_save() {
    set_var("log", (value_of("log") + "A").c_str());
    return 5;
}

// An item with the action Talletus, such as "Go|A|Talletus", reaches app_save through the name in
// this table. The row of null pointers marks the end, as no count is passed along.
const APP_FUNC test_apps[] = {
    {"Talletus", 0, app_save},
    {nullptr, 0, nullptr},
};

// A whole run of the script text.
int16_t run_text(const std::string& text) {
    return run_menu_text(text.data(), text.size(), test_apps);
}

// Tests either play a whole script through run_text and look at what is left, or load one and call
// show_section, show_message or menu_loop themselves. Keys are queued on screen beforehand; with
// none left, a read ends the run instead of waiting.
class MenuLoopTest : public EngineTest {
   protected:
    void load_file(const std::string& path) {
        ASSERT_EQ(0, load_menu_file(path.c_str(), &run, test_apps)) << path;
    }
    void load(const std::string& text) {
        ASSERT_EQ(0, load_menu_text(text.data(), text.size(), &run, test_apps)) << text;
    }
    MENU* section(const char* name) { return find_menu(menu_table().menus, coded(name).c_str()); }
    // A fresh engine and screen for one row of a table of cases.
    void restart() {
        // Variables, unread keys and shown text would otherwise carry over from the row before.
        // The new console is assigned into the same object, so its address stays the same.
        reset_engine();
        screen = MemoryConsole();
        set_console(&screen);
    }

    MENU_RUN run{nullptr, 0, nullptr};
};

TEST_F(MenuLoopTest, WithoutStartSectionNothingIsShownAndTheRunEnds) {
    screen.push_text("x");
    EXPECT_EQ(0, run_text("[Other]\nx|X|\n"));
    EXPECT_EQ("", screen_text(screen));
    EXPECT_EQ(1u, screen.keys_left());
}

TEST_F(MenuLoopTest, StartSectionWithoutChoosableItemIsShownOnceAndEndsTheRun) {
    screen.push_text("x");
    EXPECT_EQ(0, run_text("[]\nHello\nWorld\n"));
    EXPECT_EQ("Hello\nWorld", screen_text(screen));
    EXPECT_EQ(1u, screen.keys_left());
}

TEST_F(MenuLoopTest, StartSectionNamedByAPatternIsFound) {
    EXPECT_EQ(0, run_text("[*]\nStar\n"));
    EXPECT_EQ("Star", screen_text(screen));
}

TEST_F(MenuLoopTest, ItemWithoutActionInTheStartSectionShowsItAgain) {
    // The display itself counts: n is 1 after the first pass, B picks an item with nothing to do,
    // and the second pass makes it 2. Then the keys are used up.
    screen.push_text("B");
    run_text("[n]=0|5\n[]\n@++n@Menu\nBack|B|\n");
    EXPECT_EQ("2", value_of("n"));
}

TEST_F(MenuLoopTest, KeysChooseTheFirstItemThatHoldsThemElseAStarItem) {
    const std::string script =
        "[k]=|5\n[]\nMenu\nFirst|A|@=k;1@@Exit@\nSecond|A*|@=k;2@@Exit@\n"
        "Third|\\0x8E|@=k;3@@Exit@\nLower|q|@=k;4@@Exit@\n";
    struct Case {
        uint16_t key;
        const char* chosen;
    };
    // Two items hold A and the earlier one wins. 0x8E shows that a star item gives way even to a
    // later item that names the key. A typed letter is upper-cased before the comparison but an
    // item's own letter is not, so Lower, with its small q, is reached by neither q nor Q.
    const Case cases[] = {
        {'A', "1"},      {'a', "1"},    {'X', "2"},  {'*', "2"},
        {KEY_LEFT, "2"}, {KEY_F1, "2"}, {0x8E, "3"}, {0x84, "3"},  // a-umlaut upper-cased
        {'q', "2"},      {'Q', "2"},    {'\r', "2"},
    };
    for (const Case& c : cases) {
        restart();
        screen.push_key(c.key);
        run_text(script);
        EXPECT_EQ(c.chosen, value_of("k")) << "key 0x" << std::hex << c.key;
    }
}

TEST_F(MenuLoopTest, ElevenNestedSectionsLoseTheTenthParent) {
    // Each section writes its number to where as it is shown, so the variable tells which came
    // last. Back has no action, which in a nested section means a return to the parent.
    std::string script = "[where]=|10\n[]\n@=where;0@\nNext|N|[S1]\n";
    for (int k = 1; k <= 11; ++k) {
        script += "[S" + std::to_string(k) + "]\n@=where;" + std::to_string(k) + "@\n";
        if (k < 11) script += "Next|N|[S" + std::to_string(k + 1) + "]\n";
        script += "Back|B|\n";
    }
    struct Case {
        const char* keys;
        const char* where;
    };
    // Entering S1 saves the start section, entering S2 saves S1, and so on until S9 is saved as
    // the tenth. S11 is still entered and shown, but S10 finds no room on the stack, so the first
    // B gives 9 and the second 8.
    const Case cases[] = {
        {"NNNNNNNNNNN", "11"},
        {"NNNNNNNNNNNB", "9"},   // S10 was not saved
        {"NNNNNNNNNNNBB", "8"},  // S1..S9 and the start are
        {"NB", "0"},
        {"NBB", "0"},  // back from the start section: the start section
    };
    for (const Case& c : cases) {
        restart();
        screen.push_text(c.keys);
        run_text(script);
        EXPECT_EQ(c.where, value_of("where")) << c.keys;
        EXPECT_EQ(0u, screen.keys_left()) << c.keys;
    }
}

TEST_F(MenuLoopTest, HooksSurroundEveryPassAndAnApplicationAction) {
    screen.push_text("AQ");
    EXPECT_EQ(0, run_menu_file(fixture("loop_hooks.mnu").c_str(), test_apps));
    EXPECT_EQ("BMEXABME", value_of("log"));
    EXPECT_EQ("5", value_of("ret"));
}

TEST_F(MenuLoopTest, OneSectionCanAnswerAllThreeMenuHooks) {
    struct Case {
        const char* script;
        const char* log;
    };
    // With [Menu*] the first pass logs HMH, the chosen key one more H before the A, and the pass
    // after the call HMH again, where the keys run out. With [*] the same steps all log S, apart
    // from the call.
    const Case cases[] = {
        {"[log]=|80\n[Menu*]\n@=log;(log)H@\n[]\n@=log;(log)M@\nGo|A|Talletus\n", "HMHHAHMH"},
        // A start section [*] before the hooks is its own hooks too.
        {"[log]=|80\n[*]\n@=log;(log)S@\nGo|A|Talletus\n", "SSSSASSS"},
    };
    for (const Case& c : cases) {
        restart();
        screen.push_text("A");
        run_text(c.script);
        EXPECT_EQ(c.log, value_of("log")) << c.script;
    }
}

// The key chooses among the items of the section that is current once the
// pass has been shown, also when a command of the display changed it.
TEST_F(MenuLoopTest, KeyIsChosenInTheSectionCurrentAfterTheDisplay) {
    struct Case {
        const char* script;
        const char* keys;
        const char* log;
        std::size_t keys_left;
    };
    const Case cases[] = {
        {"[log]=|80\n[]\n@Mpush [Sub]@Start\nGo|G|@=log;(log)G@\n"
         "[Sub]\nSub\nLeave|S|@=log;(log)S@@Exit@\n",
         "S", "S", 0},
        {"[log]=|80\n[MenuEnd]\n@Mpush [Sub]@\n[]\nStart\nGo|G|@=log;(log)G@\n"
         "[Sub]\nSub\nLeave|S|@=log;(log)S@@Exit@\n",
         "S", "S", 0},
        // No section current: the start section's items choose.
        {"[log]=|80\n[]\n@Mpop -1@Start\nGo|G|@=log;(log)G@@Exit@\n", "G", "G", 0},
        // A section without choosable items has nothing to wait for: it is
        // shown once and the run ends.
        {"[log]=|80\n[]\n@Mpush [Info]@Start\nGo|G|@=log;(log)G@\n"
         "[Info]\n@=log;(log)I@Info\n",
         "G", "I", 1},
    };
    for (const Case& c : cases) {
        restart();
        screen.push_text(c.keys);
        run_text(c.script);
        EXPECT_EQ(c.log, value_of("log")) << c.script;
        EXPECT_EQ(c.keys_left, screen.keys_left()) << c.script;
    }
}

TEST_F(MenuLoopTest, ApplicationActionIsHandedBackWithTheSameSectionKept) {
    load_file(fixture("loop_hooks.mnu"));
    screen.push_text("A");
    // A stale result is put in to show that the loop clears it. Return value 1 means that action
    // names a function for the caller to run, which this test leaves out. The second call goes on
    // in the section that was current, and its 0 says that the run is over.
    run.result = 7;
    EXPECT_EQ(1, menu_loop(&run));
    EXPECT_STREQ("Talletus", run.action);
    EXPECT_EQ(0, run.result);
    MENU* start = menu_table().current;
    ASSERT_NE(nullptr, start);
    screen.push_text("Q");
    EXPECT_EQ(0, menu_loop(&run));
    EXPECT_EQ(start, menu_table().current);
    EXPECT_TRUE(exit_requested());
}

TEST_F(MenuLoopTest, SectionWithoutChoosableItemsIsShownInPlaceAndMissingOnesIgnored) {
    // The first pass logs M, the section shown by S logs I, and M follows because the start
    // section stayed current. X finds no section and just brings another M.
    screen.push_text("SX");
    run_text(
        "[log]=|50\n[Info]\n@=log;(log)I@\n[]\n@=log;(log)M@\n"
        "Show|S|[Info]\nMissing|X|[Nowhere]\n");
    EXPECT_EQ("MIMM", value_of("log"));
}

TEST_F(MenuLoopTest, ExitRequestedWhileShowingEndsAfterTheNextChoice) {
    // An exit asked for by the display does not skip the wait for a key: the first A still runs
    // its action, making n 1, and the second is left over.
    screen.push_text("AA");
    run_text("[n]=0|5\n[]\n@Exit 4@Menu\nInc|A|@++n@\n");
    EXPECT_EQ("1", value_of("n"));
    EXPECT_EQ(1u, screen.keys_left());
    EXPECT_EQ(4, exit_code());
}

TEST_F(MenuLoopTest, ItemEndingWithACommandGetsNoLineEnd) {
    // A line end after the Goto would move the cursor away from 5,5 before X is written.
    run_text("[]\n@Goto 5,5@\nX|X|\n");
    EXPECT_EQ('X', screen.char_at(5, 5));
    restart();
    run_text("[]\nA\n\nB|B|\n");
    EXPECT_EQ("A\n\nB", screen_text(screen));
}

TEST_F(MenuLoopTest, VariableSectionShowsOnlyItsValue) {
    load("[v]=abc|10\nsecond line\n");
    show_section(section("[v]"));
    EXPECT_EQ("abc", screen_text(screen));
}

TEST_F(MenuLoopTest, HeadedSectionShowsTheNearestHeaderBeforeEachItem) {
    run_menu_file(fixture("loop_headers.mnu").c_str(), test_apps);
    EXPECT_EQ("0a0b2c2dpq", value_of("log"));
}

TEST_F(MenuLoopTest, HeaderSectionThatIsItsOwnHeaderShowsItOnce) {
    // [Message0] is the header of both sections. Shown by itself it logs h as the header and h as
    // the item, without looking for a header of the header; [Box] logs h, then b.
    run_text(
        "[log]=|80\n[Message0]+@=log;(log)h@\n[Box]+@=log;(log)b@\n"
        "[]\n@[Message0]@@=log;(log)/@@[Box]@\n");
    EXPECT_EQ("hh/hb", value_of("log"));
}

TEST_F(MenuLoopTest, SectionAnsweringEveryHeaderAndHookLookupStaysBounded) {
    // [M*] shows itself as the header of each of its three items, once.
    run_menu_file(fixture("loop_mstar.mnu").c_str(), test_apps);
    EXPECT_EQ("24", value_of("n"));
}

TEST_F(MenuLoopTest, DisplayNestingStopsAtItsDepth) {
    std::string script = "[n]=0|5\n";
    // The chain has to be longer than MAX_DISPLAY_DEPTH, or n would give the number of sections
    // instead of the limit.
    for (int k = 1; k <= 40; ++k)
        script += "[S" + std::to_string(k) + "]\n@++n@@[S" + std::to_string(k + 1) + "]@\n";
    load(script);
    show_section(section("[S1]"));
    EXPECT_EQ(std::to_string(MAX_DISPLAY_DEPTH), value_of("n"));
}

TEST_F(MenuLoopTest, DisplayBudgetIsRenewedByAKeyRead) {
    load("[n]=0|8\n[S]\n@++n@\n");
    MENU* s = section("[S]");
    // The five calls past the limit show nothing, so n stops at the limit until read_key has taken
    // a key.
    for (long i = 0; i < MAX_DISPLAYS_PER_KEY + 5; ++i) show_section(s);
    EXPECT_EQ(std::to_string(MAX_DISPLAYS_PER_KEY), value_of("n"));
    screen.push_text("x");
    read_key();
    show_section(s);
    EXPECT_EQ(std::to_string(MAX_DISPLAYS_PER_KEY + 1), value_of("n"));
}

TEST_F(MenuLoopTest, MessageAnswerIsThePositionOfTheKey) {
    struct Case {
        const char* section;
        std::vector<uint16_t> keys;
        int16_t answer;
        const char* hooks;
    };
    const std::vector<Case> cases = {
        {"[Ask]", {'J'}, 0, "EX"},
        {"[Ask]", {'n'}, 1, "EX"},
        {"[Ask]", {'\r'}, 0, "EX"},
        {"[Ask]", {' '}, 1, "EX"},
        {"[Ask]", {0x1B}, 2, "EX"},
        {"[Ask]", {'x', KEY_UP, 'N'}, 1, "EX"},  // other keys are waited out
        {"[Star]", {'q'}, 0, "EX"},
        {"[Star]", {0x1B}, 2, "EX"},
        {"[Ask1]", {'N'}, 1, "EX"},
        {"[Ask2]", {'N'}, 1, "EX"},
        {"[Ask4]", {'N'}, 1, ""},
        {"[Ask5]", {'N'}, 1, ""},
    };
    for (const Case& c : cases) {
        restart();
        load_file(fixture("loop_message.mnu"));
        for (uint16_t key : c.keys) screen.push_key(key);
        EXPECT_EQ(c.answer, show_message(section(c.section))) << c.section;
        EXPECT_EQ(std::to_string(c.answer), value_of("msg")) << c.section;
        EXPECT_EQ(c.hooks, value_of("log")) << c.section;
        EXPECT_EQ(0u, screen.keys_left()) << c.section;
    }
}

TEST_F(MenuLoopTest, MessageWithoutChoosableItemAnswersZeroAtOnce) {
    load_file(fixture("loop_message.mnu"));
    // With 9 in msg beforehand, the 0 found later is known to be written by the call.
    set_var("msg", "9");
    screen.push_text("J");
    EXPECT_EQ(0, show_message(section("[Silent]")));
    EXPECT_EQ("0", value_of("msg"));
    EXPECT_EQ("E", value_of("log"));
    EXPECT_EQ(1u, screen.keys_left());
    EXPECT_NE(std::string::npos, screen_text(screen).find("Nothing to choose"));
}

TEST(SectionStack, HoldsTenSectionsAndRefusesMore) {
    MENU_TABLE table{};
    MENU sections[MENU_STACK_SIZE + 1]{};
    // A null section is accepted but takes no place: ten real ones still fit after it.
    EXPECT_EQ(0, push_menu(&table, nullptr));
    for (MENU& s : sections) {
        // The address tells the eleventh push, which is refused with 1 and leaves depth at
        // MENU_STACK_SIZE.
        const int16_t expected = &s == &sections[MENU_STACK_SIZE] ? 1 : 0;
        EXPECT_EQ(expected, push_menu(&table, &s));
    }
    EXPECT_EQ(MENU_STACK_SIZE, table.depth);
    for (int i = MENU_STACK_SIZE - 1; i >= 0; --i) EXPECT_EQ(&sections[i], pop_menu(&table));
    EXPECT_EQ(nullptr, pop_menu(&table));
    EXPECT_EQ(0, table.depth);
}

TEST_F(MenuLoopTest, EndOfInputDuringADisplayLeavesNoTextCut) {
    // The message waits for a key inside the start section's command; the
    // run ends there, and the item text must be whole again afterwards.
    load_file(fixture("loop_message.mnu"));
    MENU* start = section("[]");
    ASSERT_NE(nullptr, start);
    // Copied into a string because the display changes the item's text in place; a second pointer
    // would compare the text with itself.
    const std::string before = start->items[0].text;
    EXPECT_THROW(show_section(start), input_ended);
    EXPECT_EQ(before, start->items[0].text);
}

}  // namespace
