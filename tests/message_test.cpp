// Messages: lookup by name and number, arguments in the slots, answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/memory_console.h"
#include "interp/engine.h"
#include "run.h"
#include "screen/screen.h"
#include "script/codes.h"
#include "script/loader.h"
#include "test_support.h"
#include "valikko.h"

namespace {

// Fixture for the message tests. Its helpers put a script into the engine and search the shared
// screen. A test loads a script first, queues keys next and calls message() last, because
// message() takes its answer from the keys already queued.
class MessageTest : public EngineTest {
   protected:
    void load_path(const std::string& path) { load_script_file(path); }
    void load_fixture() { load_path(fixture("message_sections.mnu")); }

    // The leading :: is needed: inside the class the bare name finds this member again, and the
    // call would recurse without end.
    void load_text(const std::string& text) { ::load_text(text); }

    bool shows(const std::string& text) const { return ::shows(screen, text); }
};

// The section a name and number find shows its text and answers with the
// position of the key pressed.
struct section_case {
    const char* label;
    const char* script;  // null: the fixture
    const char* name;
    // A negative number means lookup by the name alone.
    int16_t n;
    uint16_t key;
    // Zero-based place of the key in the section's key list: with "KE", 'K' answers 0 and 'E'
    // answers 1.
    int16_t answer;
    const char* shown;
    const char* not_shown;  // null: nothing to rule out
};

// A star section and an exactly numbered one both match, and the one standing first in the script
// wins. With [Dos*] before [Dos2], number 2 therefore shows "yleinen" and not "kaksi".
const section_case section_cases[] = {
    {"NumberedSectionIsLookedUpFirst", nullptr, "Dos", 2, 'K', 0, "kaksi", "yleinen"},
    {"StarSectionAnswersOtherNumbers", nullptr, "Dos", 175, 'E', 1, "yleinen", nullptr},
    {"AStarSectionStandingFirstAnswersEveryNumber", "[Dos*]\nyleinen|KE\n[Dos2]\nkaksi|KE\n", "Dos",
     2, 'K', 0, "yleinen", "kaksi"},
    {"NegativeNumberMeansTheNameAlone", nullptr, "Editoi", -1, 'x', 0, "ilman numeroa", nullptr},
    {"NegativeNumberFallsBackToTheNameWithStar", nullptr, "Viesti", -1, 'x', 0, "villi viesti",
     nullptr},
};

TEST_F(MessageTest, SectionFoundShowsItsTextAndAnswers) {
    for (const section_case& c : section_cases) {
        // Each row needs a fresh engine and a blank screen. Text left by the row before could
        // satisfy the check for shown or break the one for not_shown.
        reset_engine();
        // Assigning a new value keeps the object at the same address, so a pointer to the screen
        // held elsewhere stays valid.
        screen = MemoryConsole();
        if (c.script)
            load_text(c.script);
        else
            load_fixture();
        screen.push_key(c.key);
        EXPECT_EQ(message(c.name, c.n), c.answer) << c.label;
        EXPECT_TRUE(shows(c.shown)) << c.label << ": \"" << c.shown << "\" is not on\n"
                                    << screen_text(screen);
        // The null check must come first, because building a std::string from a null pointer is
        // undefined.
        if (c.not_shown) {
            EXPECT_FALSE(shows(c.not_shown)) << c.label << ": \"" << c.not_shown << "\" is on\n"
                                             << screen_text(screen);
        }
    }
}

TEST_F(MessageTest, NoSectionGivesMinusOneAndShowsNothing) {
    load_fixture();
    // The 7 is a marker. It must survive, since a message that finds no section leaves msg alone.
    set_var("msg", "7");
    screen.push_key('K');
    EXPECT_EQ(message("Puuttuu", 1), -1);
    // The queued key is still there, so the call returned without waiting for an answer.
    EXPECT_EQ(screen.keys_left(), 1u);
    // The text of an empty screen may still hold line breaks, so blank means that no other
    // character is found.
    EXPECT_EQ(screen.text().find_first_not_of('\n'), std::string::npos);
    EXPECT_STREQ(get_var("msg"), "7");
}

TEST_F(MessageTest, NullNameOrNoScriptGivesMinusOne) {
    // This call must stand before load_fixture(), while no script is loaded. After loading, the
    // null name is the only reason left for -1.
    EXPECT_EQ(message("Dos", 1), -1);
    load_fixture();
    EXPECT_EQ(message(nullptr, 1), -1);
}

TEST_F(MessageTest, SectionWithoutKeysAnswersZeroAtOnce) {
    load_fixture();
    // Here the marker must be overwritten: a section without keys counts as found, so msg becomes
    // 0 where a missing section would leave 7.
    set_var("msg", "7");
    screen.push_key('K');
    EXPECT_EQ(message("Tyhja", 1), 0);
    EXPECT_TRUE(shows("ei vastausta"));
    EXPECT_EQ(screen.keys_left(), 1u);
    EXPECT_STREQ(get_var("msg"), "0");
}

// The keys are pressed in the order given, and the answer is the zero-based position the message
// must return.
struct answer_case {
    std::vector<uint16_t> keys;
    int16_t answer;
};

TEST_F(MessageTest, AnswerIsThePositionOfTheKey) {
    // Letter case does not matter, and a key that is no answer is read and passed over: {'x', 'N'}
    // skips 'x' and answers 1 from 'N'. Enter gives position 0 like 'J', and space gives 1 like
    // 'N'.
    const answer_case cases[] = {
        {{'J'}, 0}, {{'N'}, 1},     {{'n'}, 1},      {{KEY_ENTER}, 0},
        {{' '}, 1}, {{KEY_ESC}, 2}, {{'x', 'N'}, 1}, {{KEY_UP, 'j'}, 0},
    };
    for (const answer_case& c : cases) {
        reset_engine();
        load_fixture();
        for (uint16_t key : c.keys) screen.push_key(key);
        int16_t answer = message("Dos", 1);
        EXPECT_EQ(answer, c.answer) << "first key " << c.keys[0];
        // The answer is both returned and stored in msg, and the two must agree.
        EXPECT_EQ(get_var_int("msg"), c.answer) << "first key " << c.keys[0];
    }
}

TEST_F(MessageTest, ArgumentsGoIntoTheFirstSlots) {
    load_fixture();
    screen.push_key('J');
    message2("Dos", 1, "eka", "toka");
    EXPECT_TRUE(shows("yksi <eka> <toka>"));
}

TEST_F(MessageTest, ArgumentsNotGivenStayInTheirSlots) {
    load_fixture();
    // Neither message below has a fourth argument, so slot 3 must keep this value.
    set_arg(3, "vanha");
    // One key for each of the two messages.
    screen.push_keys({'J', 'J'});
    message2("Dos", 1, "a", "b");
    // Only slot 0 is rewritten. Slot 1 still holds "b" from the call before, so the text comes out
    // as "yksi <c> <b>".
    message1("Dos", 1, "c");
    EXPECT_STREQ(get_arg(0), "c");
    EXPECT_STREQ(get_arg(1), "b");
    EXPECT_STREQ(get_arg(3), "vanha");
    EXPECT_TRUE(shows("yksi <c> <b>"));
}

TEST_F(MessageTest, EachArityStoresItsArguments) {
    load_fixture();
    // Six keys, one for each of the six messages in this test.
    screen.push_text("xxxxxx");
    message1("Kuusi", 1, "1");
    EXPECT_TRUE(shows("1"));
    message2("Kuusi", 1, "a", "b");
    message3("Kuusi", 1, "a", "b", "c");
    message4("Kuusi", 1, "a", "b", "c", "d");
    message5("Kuusi", 1, "a", "b", "c", "d", "e");
    // Slot 5 is the sixth argument, and message5 stops at slot 4, so nothing has filled it yet.
    EXPECT_STREQ(get_arg(5), "");
    // Capitals differ from the letters stored before, so a slot that was not rewritten would be
    // noticed.
    message6("Kuusi", 1, "A", "B", "C", "D", "E", "F");
    const char* expected[] = {"A", "B", "C", "D", "E", "F"};
    for (int16_t slot = 0; slot < 6; ++slot) EXPECT_STREQ(get_arg(slot), expected[slot]);
    EXPECT_TRUE(shows("ABCDEF"));
}

// Which section a message name and number find: the number inside the
// brackets first, then the name with '*'; a negative number adds nothing.
struct lookup_case {
    const char* script;
    const char* name;
    int16_t n;
    const char* shown;  // null: no section, answer -1
};

// The number is compared whole: [Dos175] does not answer 17, and [Dos 1] with a space does not
// answer 1. A star covers whatever follows the text before it, so [Dos1*] answers "Dos" with 1. A
// plain [Dos] answers only negative numbers, which is why 0 goes on to [Dos0].
const lookup_case lookup_cases[] = {
    {"[Dos2]\nkaksi|KE\n[Dos*]\ntahti|KE\n", "Dos", 2, "kaksi"},
    {"[Dos*]\ntahti|KE\n[Dos2]\nkaksi|KE\n", "Dos", 2, "tahti"},
    {"[Dos175]\nsata|KE\n[Dos*]\ntahti|KE\n", "Dos", 175, "sata"},
    {"[Dos175]\nsata|KE\n[Dos*]\ntahti|KE\n", "Dos", 17, "tahti"},
    {"[Dos]\nnimi|KE\n[Dos0]\nnolla|KE\n", "Dos", 0, "nolla"},
    {"[Dos0]\nnolla|KE\n[Dos]\nnimi|KE\n", "Dos", -1, "nimi"},
    {"[Dos0]\nnolla|KE\n[Dos]\nnimi|KE\n", "Dos", -5, "nimi"},
    {"[Editoi1]\nyksi|KE\n[Editoi*]\ntahti|KE\n", "Editoi", -1, "tahti"},
    {"[Editoi1]\nyksi|KE\n", "Editoi", -1, nullptr},
    {"[Dos1]\nyksi|KE\n", "Dos", 2, nullptr},
    {"[Dos12]\nkaksitoista|KE\n[Dos1*]\nalkaa|KE\n", "Dos", 1, "alkaa"},
    {"[Dos 1]\nvali|KE\n[Dos*]\ntahti|KE\n", "Dos", 1, "tahti"},
};

TEST_F(MessageTest, LookupOrder) {
    for (const lookup_case& c : lookup_cases) {
        // The rows have no label of their own, so failures are told apart by name, number and
        // script.
        const std::string what =
            std::string(c.name) + " " + std::to_string(c.n) + " in " + c.script;
        reset_engine();
        load_text(c.script);
        MemoryConsole row_screen;
        set_console(&row_screen);
        // 'E' is second in "KE", so a section that is found answers 1, which cannot be confused
        // with the 0 of a section without keys. If no section is found, the key stays in the
        // queue.
        row_screen.push_key('E');
        EXPECT_EQ(message(c.name, c.n), c.shown ? 1 : -1) << what;
        if (c.shown)
            EXPECT_NE(row_screen.text().find(c.shown), std::string::npos) << what << "\n"
                                                                          << row_screen.text();
        else
            EXPECT_EQ(row_screen.keys_left(), 1u) << what;
        // The console must be switched back before row_screen goes out of scope at the end of this
        // pass, or the engine would be left pointing at a destroyed object.
        set_console(&screen);
    }
}

// message1 .. message6 fill slots 0 upwards and leave the others alone.
TEST_F(MessageTest, EachArityFillsItsSlotsOnly) {
    load_fixture();
    for (int given = 1; given <= 6; ++given) {
        // All ten slots are filled anew in each round, so a write past the arguments given shows
        // up as a lost "vanha".
        for (int16_t slot = 0; slot < 10; ++slot) set_arg(slot, "vanha");
        screen.push_key('x');
        switch (given) {
            case 1:
                message1("Kuusi", 1, "a0");
                break;
            case 2:
                message2("Kuusi", 1, "a0", "a1");
                break;
            case 3:
                message3("Kuusi", 1, "a0", "a1", "a2");
                break;
            case 4:
                message4("Kuusi", 1, "a0", "a1", "a2", "a3");
                break;
            case 5:
                message5("Kuusi", 1, "a0", "a1", "a2", "a3", "a4");
                break;
            case 6:
                message6("Kuusi", 1, "a0", "a1", "a2", "a3", "a4", "a5");
                break;
        }
        for (int16_t slot = 0; slot < 10; ++slot) {
            // For message3, slots 0 to 2 must hold "a0", "a1" and "a2", and slots 3 to 9 "vanha".
            // Using std::string makes the check below compare text and not addresses.
            const std::string expected = slot < given ? "a" + std::to_string(slot) : "vanha";
            EXPECT_EQ(get_arg(slot), expected) << "message" << given << ", slot " << slot;
        }
    }
}

// The arguments are stored even when no section answers.
TEST_F(MessageTest, ArgumentsAreStoredWithoutASection) {
    load_fixture();
    // No key is queued, because without a section nothing waits for one.
    EXPECT_EQ(message2("Puuttuu", 1, "eka", "toka"), -1);
    EXPECT_STREQ(get_arg(0), "eka");
    EXPECT_STREQ(get_arg(1), "toka");
}

TEST_F(MessageTest, MessageNameCapturesNoArgumentsOfItsOwn) {
    load_fixture();
    set_arg(0, "alku");
    screen.push_key('K');
    // Plain message() leaves slot 0 alone: neither the name nor the number 175 is stored as an
    // argument.
    message("Dos", 175);
    EXPECT_STREQ(get_arg(0), "alku");
}

}  // namespace
