// The demo application: its table and each row's effect on the variables,
// the argument slots and ret; and the demo script it comes with.
#include "demo_app.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "console/keys.h"
#include "console/memory_console.h"
#include "interp/budget.h"
#include "interp/engine.h"
#include "interp/lookup.h"
#include "interp/menu_loop.h"
#include "run.h"
#include "screen/screen.h"
#include "script/codes.h"
#include "script/loader.h"
#include "test_support.h"
#include "valikko.h"

namespace {

// The demo's variables and message sections, each message naming itself.
const char* const demo_sections =
    "[ret]=|6\n"
    "[msg]=|6\n"
    "[baud]=9600|6\n"
    "[jono]=abc|40\n"
    "[jono2]=def|10\n"
    "[Dos1]\n"
    "Dos1 <@%0@>|KE\n"
    "[Dos2]\n"
    "Dos2 <@%0@> <@%1@>|KE\n"
    "[Dos*]\n"
    "Dos-star|KE\n"
    "[Init1]\n"
    "Init1 <@%0@@%1@> <@%2@>|UPH\n"
    "[Ilmoitus1]\n"
    "Ilmoitus1|*\n"
    "[Editoi1]-\n"
    "Editoi1@Goto 10,20@\n"
    "[Editoi]\n"
    "Editoi-plain|KE\n";

// The same without the demo's own variables.
const char* const no_variables =
    "[ret]=|6\n"
    "[msg]=|6\n"
    "[Editoi1]-\n"
    "Editoi1@Goto 10,20@\n";

// Loads scripts with the demo's function table attached, so a row can be called by its action name
// and judged by what it leaves in ret, in the variables and on the screen.
class DemoAppTest : public EngineTest {
   protected:
    void load_path(const std::string& path) { load_script_file(path, demo_app_funcs); }

    // The leading :: is needed: inside the class the plain name finds this one-argument member,
    // which hides the helper of the same name.
    void load_text(const std::string& text) { ::load_text(text, demo_app_funcs); }

    // Calls the row by name as a menu action does; ret gets the result.
    int16_t run_action(const char* action) {
        // The text "none" shows whether the call stored a result. It reads as the number 0, so a
        // test that must tell "stored 0" from "stored nothing" looks at the text, as
        // ActionNamesAreCaseSensitive does.
        set_var("ret", "none");
        call_app_function(demo_app_funcs, action);
        return get_var_int("ret");
    }

    bool shows(const std::string& text) const { return ::shows(screen, text); }
};

// One call and its answer: the key waiting when the message opens, the text it must show and the
// number that must reach both ret and msg.
struct message_row {
    const char* action;
    uint16_t key;
    const char* shown;
    int16_t ret;
};

TEST_F(DemoAppTest, MessageRowsShowTheirSectionAndReturnTheAnswer) {
    // The numbers follow the place of the key in the section's letters: with |KE, K gives 0 and E
    // gives 1; with |UPH, H gives 2. On |KE a blank gives 1 and Esc gives 2. Each section writes
    // its own name and arguments, so the shown text tells which section was chosen and what the
    // slots held.
    const message_row rows[] = {
        {"Talletus", 'E', "Dos1 <Talletus>", 1},
        {"Init", 'K', "Dos1 <Uusi>", 0},
        {"Collect", 'H', "Init1 <A:\\oma> <VIKAA>", 2},
        {"ApuaT", 'E', "Dos2 <Apua> <Saako sit\x84?>", 1},
        {"ApuaS", KEY_ESC, "Dos2 <Apua> <Saako sit\x84?>", 2},
        {"EiTunne", ' ', "Dos-star", 1},
        {"Ilmoitus", 'x', "Ilmoitus1", 0},
        {"edItoi", 'E', "Editoi-plain", 1},
    };
    for (const message_row& row : rows) {
        // Each row starts from a fresh engine, so an answer or argument left by the row before
        // can't make this one pass.
        reset_engine();
        load_text(demo_sections);
        // The key has to be queued first, because the call doesn't return until the message is
        // answered.
        screen.push_key(row.key);
        EXPECT_EQ(run_action(row.action), row.ret) << row.action;
        EXPECT_EQ(get_var_int("msg"), row.ret) << row.action;
        EXPECT_TRUE(shows(row.shown)) << row.action << "\n" << screen.text();
        // The message took its one key and didn't leave it for whatever reads next.
        EXPECT_EQ(screen.keys_left(), 0u) << row.action;
    }
}

TEST_F(DemoAppTest, MessageRowsWithoutTheirSectionReturnMinusOne) {
    const char* actions[] = {"Talletus", "Init",    "Collect",  "ApuaT",
                             "ApuaS",    "EiTunne", "Ilmoitus", "edItoi"};
    for (const char* action : actions) {
        reset_engine();
        // This script still has Editoi1, but edItoi shows the section Editoi, so it gets -1 like
        // the others. No key is queued, since a message that isn't shown asks for none.
        load_text(no_variables);
        EXPECT_EQ(run_action(action), -1) << action;
    }
}

TEST_F(DemoAppTest, ArgumentsStayInTheSlots) {
    load_text(demo_sections);
    // One answer for each of the three calls: U for Collect, K for Init and K for ApuaT.
    screen.push_keys({'U', 'K', 'K'});
    run_action("Collect");
    run_action("Init");  // sets slot 0 only
    EXPECT_STREQ(get_arg(0), "Uusi");
    EXPECT_STREQ(get_arg(1), "\\oma");
    EXPECT_STREQ(get_arg(2), "VIKAA");
    // Collect filled three slots and ApuaT fills two, so slot 2 still holds Collect's value.
    run_action("ApuaT");
    EXPECT_STREQ(get_arg(2), "VIKAA");
}

// The rows that count or edit: what each leaves in its variable, and ret;
// without the variable, only ret.
struct variable_row {
    const char* what;
    const char* script;
    const char* action;
    std::string keys;
    int16_t ret;
    const char* variable;  // null: nothing to look at
    const char* value;
};

TEST_F(DemoAppTest, VariableRowsChangeTheirVariable) {
    // Enter and Esc each fit in one byte, so they can travel in the same string as the typed text.
    const std::string enter(1, static_cast<char>(KEY_ENTER));
    const std::string esc(1, static_cast<char>(KEY_ESC));
    // The first typed character replaces the old text, so "x" turns abc into X. Without its
    // variable, Editoi still uses up the Enter and gives 1, while eDitoi takes no key and gives 0.
    // The 14 letters typed into jono2 stop at its capacity of 10.
    const variable_row rows[] = {
        {"Nopeus adds one to baud", demo_sections, "Nopeus", "", 0, "baud", "9601"},
        {"Nopeus without baud", no_variables, "Nopeus", "", 1, nullptr, nullptr},
        {"Editoi stores the edited copy, upper-cased", demo_sections, "Editoi", "x" + enter, 0,
         "jono", "X"},
        {"Editoi stores the starting text back after Esc", demo_sections, "Editoi", "x" + esc, 0,
         "jono", "abc"},
        {"Editoi without jono", no_variables, "Editoi", enter, 1, nullptr, nullptr},
        {"eDitoi edits jono2, upper-cased", demo_sections, "eDitoi", "hei" + enter, 1, "jono2",
         "HEI"},
        {"eDitoi keeps jono2's capacity of 10", demo_sections, "eDitoi", "abcdefghijklmn" + enter,
         1, "jono2", "ABCDEFGHIJ"},
        {"eDitoi without jono2", no_variables, "eDitoi", "", 0, nullptr, nullptr},
    };
    for (const variable_row& row : rows) {
        reset_engine();
        load_text(row.script);
        screen.push_text(row.keys);
        EXPECT_EQ(run_action(row.action), row.ret) << row.what;
        // Rows for a missing variable have no name to look up.
        if (row.variable) {
            EXPECT_STREQ(get_var(row.variable), row.value) << row.what;
        }
        EXPECT_EQ(screen.keys_left(), 0u) << row.what;
    }
}

TEST_F(DemoAppTest, NopeusCountsOnFromTheValue) {
    load_text(demo_sections);
    run_action("Nopeus");
    run_action("Nopeus");
    EXPECT_STREQ(get_var("baud"), "9602");
}

TEST_F(DemoAppTest, EditoiEditsAtTheMessageCursor) {
    load_text(demo_sections);
    // End first, so that the x is added after abc and doesn't replace it. The section Editoi1
    // moves the cursor to column 10, row 20, and that is where the field is drawn.
    screen.push_keys({KEY_END, 'x', KEY_ENTER});
    EXPECT_EQ(run_action("Editoi"), 0);
    EXPECT_STREQ(get_var("jono"), "ABCX");
    EXPECT_EQ(screen.row_text(20).substr(10, 4), "ABCX");
}

TEST_F(DemoAppTest, EditoiCutsTheCopyTo39Characters) {
    load_text(demo_sections);
    std::string long_value(40, 'a');
    set_var("jono", long_value.c_str());
    // Makes sure set_var kept all 40 characters, so the loss of one below comes from Editoi's copy
    // and not from storing the value.
    ASSERT_EQ(std::strlen(get_var("jono")), 40u);
    screen.push_key(KEY_ENTER);
    run_action("Editoi");
    EXPECT_EQ(std::string(get_var("jono")), std::string(39, 'A'));
}

TEST_F(DemoAppTest, EDitoiEditsJono2InPlace) {
    load_text(demo_sections);
    // The address is compared afterwards: eDitoi must edit the value's own buffer and not put
    // another in its place.
    char* before = get_var("jono2");
    screen.push_text("hei");
    screen.push_key(KEY_ENTER);
    run_action("eDitoi");
    EXPECT_EQ(get_var("jono2"), before);
    EXPECT_STREQ(get_var("jono"), "abc");
}

TEST_F(DemoAppTest, LopetusRequestsTheExit) {
    load_text(demo_sections);
    // Checked before the call too, so the request seen afterwards must come from Lopetus.
    EXPECT_FALSE(exit_requested());
    EXPECT_EQ(run_action("Lopetus"), 0);
    EXPECT_TRUE(exit_requested());
    EXPECT_EQ(exit_code(), 0);
}

TEST_F(DemoAppTest, ActionNamesAreCaseSensitive) {
    load_text(demo_sections);
    EXPECT_EQ(run_action("nopeus"), 0);  // "none" reads as 0: nothing was stored
    EXPECT_STREQ(get_var("ret"), "none");
    EXPECT_STREQ(get_var("baud"), "9600");
}

// The demo script itself.

class DemoScriptTest : public DemoAppTest {
   protected:
    void load_demo() { load_path(std::string(SOURCE_DIR) + "/demo/valikko.mnu"); }

    // Section names are stored with their brackets, so the plain name is bracketed before the
    // search. The result is null when no section answers to the name.
    MENU* section(const char* name) {
        char bracketed[80];
        bracket_name(bracketed, 80, name, nullptr);
        return find_menu(menu_table().menus, bracketed);
    }
};

TEST_F(DemoScriptTest, DeclaresTheDemoVariables) {
    load_demo();
    for (const char* name : {"ret", "msg", "baud", "jono", "jono2"})
        EXPECT_NE(find_var(name), nullptr) << name;
}

TEST_F(DemoScriptTest, HasTheMessageSectionsAndHooks) {
    load_demo();
    for (const char* name :
         {"Dos1", "Dos2", "Dos175", "Init1", "Ilmoitus1", "Editoi1", "Editoi", "MenuBegin",
          "MenuEnd", "MenuExit", "MessageEnd", "MessageExit", "Message0", "Message1"})
        EXPECT_NE(section(name), nullptr) << name;
    // Each message is answered by a section of its own name.
    EXPECT_STREQ(section("Dos2")->name,
                 "\xFC"
                 "Dos2\xFD");
    // Dos175 has no section of its own and is answered by the pattern Dos*. The literals are split
    // because a hex escape takes every hex digit that follows: "\xFCDos" would read the D as part
    // of the number.
    EXPECT_STREQ(section("Dos175")->name,
                 "\xFC"
                 "Dos*\xFD");
}

TEST_F(DemoScriptTest, HoldsNoStrayInternalCodes) {
    std::ifstream in(std::string(SOURCE_DIR) + "/demo/valikko.mnu", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that couldn't be opened gives no bytes, and the loop below would then pass without
    // checking anything.
    ASSERT_FALSE(bytes.empty());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_LT(static_cast<unsigned char>(bytes[i]), 0xF8) << "byte " << i;
}

TEST_F(DemoScriptTest, StartsWithTheFramedMainMenuAndStatusLine) {
    // L is queued before the start, so the menu is drawn once and the run ends with that drawing
    // still on the screen.
    screen.push_key('L');
    std::string path = std::string(SOURCE_DIR) + "/demo/valikko.mnu";
    EXPECT_EQ(run_menu_file(path.c_str(), demo_app_funcs), 0);
    EXPECT_EQ(static_cast<unsigned char>(screen.char_at(0, 0)), 0xC9);   // top left corner
    EXPECT_EQ(static_cast<unsigned char>(screen.char_at(79, 2)), 0xBC);  // bottom right
    EXPECT_NE(screen.row_text(4).find("P\x84\x84valikko"), std::string::npos);
    EXPECT_NE(screen.row_text(24).find("ret: 0"), std::string::npos);
    EXPECT_TRUE(exit_requested());
}

TEST_F(DemoScriptTest, WalkThroughEveryMenu) {
    // Each sub-menu in and out; in the stack menu Mpush twice, then Mpop
    // [Pino] and back; then a message answered, and out.
    screen.push_text("10203040506071120");
    // The first 1 opens a menu, the second shows its message, E answers it, 0 goes back and L
    // quits.
    screen.push_text("11E0L");
    std::string path = std::string(SOURCE_DIR) + "/demo/valikko.mnu";
    EXPECT_EQ(run_menu_file(path.c_str(), demo_app_funcs), 0);
    EXPECT_EQ(screen.keys_left(), 0u);
    EXPECT_TRUE(exit_requested());
    // Lopetus runs last and overwrites ret with its own 0, while msg still holds the earlier
    // answer.
    EXPECT_EQ(get_var_int("ret"), 0);  // Lopetus
    EXPECT_EQ(get_var_int("msg"), 1);  // E answered the message
}

// The help line of every menu says "L lopettaa": L ends the run from the
// main menu and from each sub-menu, through the application's Lopetus.
TEST_F(DemoScriptTest, LQuitsFromEveryMenu) {
    // The keys that lead to each menu before L is pressed; "711" stands in the stack menu after
    // two pushes.
    const char* paths[] = {"", "1", "2", "3", "4", "5", "6", "7", "71", "711"};
    const std::string path = std::string(SOURCE_DIR) + "/demo/valikko.mnu";
    for (const char* keys : paths) {
        reset_engine();
        // A console of its own for each path, so text found below can't be left from an earlier
        // run.
        MemoryConsole menu_screen;
        set_console(&menu_screen);
        menu_screen.push_text(std::string(keys) + "L");
        menu_screen.push_text("1");  // left over when L has ended the run
        EXPECT_EQ(run_menu_file(path.c_str(), demo_app_funcs), 0) << "keys " << keys;
        // Had L merely closed the sub-menu, the menu under it would have read the extra key.
        EXPECT_EQ(menu_screen.keys_left(), 1u) << "keys " << keys;
        EXPECT_TRUE(exit_requested()) << "keys " << keys;
        EXPECT_EQ(get_var_int("ret"), 0) << "keys " << keys;
        EXPECT_NE(menu_screen.text().find("L lopettaa"), std::string::npos) << "keys " << keys;
        EXPECT_NE(menu_screen.text().find("Suoritetaan sovelluksen toimintoa"), std::string::npos)
            << "keys " << keys;
        // menu_screen ends with this turn of the loop, so the engine must be given the fixture's
        // console back first.
        set_console(&screen);
    }
}

TEST_F(DemoScriptTest, EditingJonoInTheEditMenu) {
    // 4 opens the edit menu and 1 starts the field, where the u replaces the old value. The result
    // stays lower case, unlike an edit through the application's Editoi.
    screen.push_text("41uusi");
    screen.push_key(KEY_ENTER);
    screen.push_text("0L");
    std::string path = std::string(SOURCE_DIR) + "/demo/valikko.mnu";
    run_menu_file(path.c_str(), demo_app_funcs);
    EXPECT_STREQ(get_var("jono"), "uusi");
    EXPECT_NE(screen.row_text(24).find("jono: uusi"), std::string::npos);
}

}  // namespace
