// The demo application: its table and each row's effect on the variables,
// the argument slots and ret; and the demo script it comes with.
#include "demo_app.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "entry.h"
#include "loader.h"
#include "lookup.h"
#include "memory_console.h"
#include "menu_loop.h"
#include "screen.h"
#include "test_support.h"
#include "valikko.h"

namespace {

constexpr uint16_t ENTER = 13;
constexpr uint16_t ESC = 27;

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

class DemoAppTest : public EngineTest {
   protected:
    void load_path(const std::string& path) { load_script_file(path, demo_app_funcs); }

    void load_text(const std::string& text) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string path = write_temp_file(std::string("demo_app_") + info->name(), text);
        load_path(path);
        std::remove(path.c_str());
    }

    // Calls the row by name as a menu action does; ret gets the result.
    int16_t run_action(const char* action) {
        set_var("ret", "none");
        call_app_function(demo_app_funcs, action);
        return get_var_int("ret");
    }

    bool shows(const std::string& text) const { return ::shows(screen, text); }
};

TEST_F(DemoAppTest, TableHasTwelveRowsInOrder) {
    const char* names[] = {"Talletus", "Init",   "Collect", "ApuaT",  "ApuaS",  "EiTunne",
                           "Ilmoitus", "Nopeus", "Editoi",  "eDitoi", "edItoi", "Lopetus"};
    for (int i = 0; i < 12; ++i) {
        ASSERT_NE(demo_app_funcs[i].name, nullptr) << i;
        EXPECT_STREQ(demo_app_funcs[i].name, names[i]);
        EXPECT_EQ(demo_app_funcs[i].reserved, 0) << names[i];
        EXPECT_NE(demo_app_funcs[i].func, nullptr) << names[i];
    }
    EXPECT_EQ(demo_app_funcs[12].name, nullptr);
    EXPECT_EQ(demo_app_funcs[3].func, demo_app_funcs[4].func);  // ApuaT and ApuaS
}

struct message_row {
    const char* action;
    uint16_t key;
    const char* shown;
    int16_t ret;
};

TEST_F(DemoAppTest, MessageRowsShowTheirSectionAndReturnTheAnswer) {
    const message_row rows[] = {
        {"Talletus", 'E', "Dos1 <Talletus>", 1},
        {"Init", 'K', "Dos1 <Uusi>", 0},
        {"Collect", 'H', "Init1 <A:\\oma> <VIKAA>", 2},
        {"ApuaT", 'E', "Dos2 <Apua> <Saako sit\x84?>", 1},
        {"ApuaS", ESC, "Dos2 <Apua> <Saako sit\x84?>", 2},
        {"EiTunne", ' ', "Dos-star", 1},
        {"Ilmoitus", 'x', "Ilmoitus1", 0},
        {"edItoi", 'E', "Editoi-plain", 1},
    };
    for (const message_row& row : rows) {
        reset_engine();
        load_text(demo_sections);
        screen.push_key(row.key);
        EXPECT_EQ(run_action(row.action), row.ret) << row.action;
        EXPECT_EQ(get_var_int("msg"), row.ret) << row.action;
        EXPECT_TRUE(shows(row.shown)) << row.action << "\n" << screen.text();
        EXPECT_EQ(screen.keys_left(), 0u) << row.action;
    }
}

TEST_F(DemoAppTest, MessageRowsWithoutTheirSectionReturnMinusOne) {
    const char* actions[] = {"Talletus", "Init",    "Collect",  "ApuaT",
                             "ApuaS",    "EiTunne", "Ilmoitus", "edItoi"};
    for (const char* action : actions) {
        reset_engine();
        load_text(no_variables);
        EXPECT_EQ(run_action(action), -1) << action;
    }
}

TEST_F(DemoAppTest, ArgumentsStayInTheSlots) {
    load_text(demo_sections);
    screen.push_keys({'U', 'K', 'K'});
    run_action("Collect");
    run_action("Init");  // sets slot 0 only
    EXPECT_STREQ(get_arg(0), "Uusi");
    EXPECT_STREQ(get_arg(1), "\\oma");
    EXPECT_STREQ(get_arg(2), "VIKAA");
    run_action("ApuaT");
    EXPECT_STREQ(get_arg(2), "VIKAA");
}

TEST_F(DemoAppTest, NopeusAddsOneToBaud) {
    load_text(demo_sections);
    EXPECT_EQ(run_action("Nopeus"), 0);
    EXPECT_STREQ(get_var("baud"), "9601");
    EXPECT_EQ(run_action("Nopeus"), 0);
    EXPECT_STREQ(get_var("baud"), "9602");
}

TEST_F(DemoAppTest, NopeusWithoutBaudReturnsOne) {
    load_text(no_variables);
    EXPECT_EQ(run_action("Nopeus"), 1);
}

TEST_F(DemoAppTest, EditoiEditsACopyInUpperCaseAtTheMessageCursor) {
    load_text(demo_sections);
    screen.push_keys({0x4F00, 'x', ENTER});
    EXPECT_EQ(run_action("Editoi"), 0);
    EXPECT_STREQ(get_var("jono"), "ABCX");
    EXPECT_EQ(screen.row_text(20).substr(10, 4), "ABCX");
}

TEST_F(DemoAppTest, EditoiStoresTheStartingTextBackAfterEsc) {
    load_text(demo_sections);
    screen.push_keys({'x', ESC});
    EXPECT_EQ(run_action("Editoi"), 0);
    EXPECT_STREQ(get_var("jono"), "abc");
}

TEST_F(DemoAppTest, EditoiCutsTheCopyTo39Characters) {
    load_text(demo_sections);
    std::string long_value(40, 'a');
    set_var("jono", long_value.c_str());
    ASSERT_EQ(std::strlen(get_var("jono")), 40u);
    screen.push_key(ENTER);
    run_action("Editoi");
    EXPECT_EQ(std::string(get_var("jono")), std::string(39, 'A'));
}

TEST_F(DemoAppTest, EditoiWithoutJonoReturnsOne) {
    load_text(no_variables);
    screen.push_key(ENTER);
    EXPECT_EQ(run_action("Editoi"), 1);
}

TEST_F(DemoAppTest, EDitoiEditsJono2InPlace) {
    load_text(demo_sections);
    char* before = get_var("jono2");
    screen.push_text("hei");
    screen.push_key(ENTER);
    EXPECT_EQ(run_action("eDitoi"), 1);
    EXPECT_EQ(get_var("jono2"), before);
    EXPECT_STREQ(get_var("jono2"), "HEI");
    EXPECT_STREQ(get_var("jono"), "abc");
}

TEST_F(DemoAppTest, EDitoiKeepsTheVariableCapacity) {
    load_text(demo_sections);  // jono2 holds at most 10 characters
    screen.push_text("abcdefghijklmn");
    screen.push_key(ENTER);
    run_action("eDitoi");
    EXPECT_STREQ(get_var("jono2"), "ABCDEFGHIJ");
}

TEST_F(DemoAppTest, EDitoiWithoutJono2ReturnsZero) {
    load_text(no_variables);
    EXPECT_EQ(run_action("eDitoi"), 0);
}

TEST_F(DemoAppTest, LopetusRequestsTheExit) {
    load_text(demo_sections);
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
    EXPECT_STREQ(section("Dos175")->name,
                 "\xFC"
                 "Dos*\xFD");
}

TEST_F(DemoScriptTest, HoldsNoStrayInternalCodes) {
    std::ifstream in(std::string(SOURCE_DIR) + "/demo/valikko.mnu", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_LT(static_cast<unsigned char>(bytes[i]), 0xF8) << "byte " << i;
}

TEST_F(DemoScriptTest, StartsWithTheFramedMainMenuAndStatusLine) {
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
    screen.push_text("11E0L");
    std::string path = std::string(SOURCE_DIR) + "/demo/valikko.mnu";
    EXPECT_EQ(run_menu_file(path.c_str(), demo_app_funcs), 0);
    EXPECT_EQ(screen.keys_left(), 0u);
    EXPECT_TRUE(exit_requested());
    EXPECT_EQ(get_var_int("ret"), 0);  // Lopetus
    EXPECT_EQ(get_var_int("msg"), 1);  // E answered the message
}

// The help line of every menu says "L lopettaa": L ends the run from the
// main menu and from each sub-menu, through the application's Lopetus.
TEST_F(DemoScriptTest, LQuitsFromEveryMenu) {
    const char* paths[] = {"", "1", "2", "3", "4", "5", "6", "7", "71", "711"};
    const std::string path = std::string(SOURCE_DIR) + "/demo/valikko.mnu";
    for (const char* keys : paths) {
        reset_engine();
        MemoryConsole menu_screen;
        set_console(&menu_screen);
        menu_screen.push_text(std::string(keys) + "L");
        menu_screen.push_text("1");  // left over when L has ended the run
        EXPECT_EQ(run_menu_file(path.c_str(), demo_app_funcs), 0) << "keys " << keys;
        EXPECT_EQ(menu_screen.keys_left(), 1u) << "keys " << keys;
        EXPECT_TRUE(exit_requested()) << "keys " << keys;
        EXPECT_EQ(get_var_int("ret"), 0) << "keys " << keys;
        EXPECT_NE(menu_screen.text().find("L lopettaa"), std::string::npos) << "keys " << keys;
        EXPECT_NE(menu_screen.text().find("Suoritetaan sovelluksen toimintoa"), std::string::npos)
            << "keys " << keys;
        set_console(&screen);
    }
}

TEST_F(DemoScriptTest, EditingJonoInTheEditMenu) {
    screen.push_text("41uusi");
    screen.push_key(ENTER);
    screen.push_text("0L");
    std::string path = std::string(SOURCE_DIR) + "/demo/valikko.mnu";
    run_menu_file(path.c_str(), demo_app_funcs);
    EXPECT_STREQ(get_var("jono"), "uusi");
    EXPECT_NE(screen.row_text(24).find("jono: uusi"), std::string::npos);
}

}  // namespace
