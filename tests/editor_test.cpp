// The field editor: its key table, the first-key rule, the width at the
// screen edge, filters on every turn, and the I command.
#include "interp/editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/memory_console.h"
#include "interp/engine.h"
#include "mjonot.h"
#include "run.h"
#include "screen/screen.h"
#include "script/codes.h"
#include "script/loader.h"
#include "test_support.h"
#include "valikko.h"

namespace {

// A line feed must be ignored; Enter, which gives 13, is the key that ends the editing.
constexpr uint16_t LINE_FEED = 10;

class EditorTest : public EngineTest {
   protected:
    void load(const char* fixture_name) { load_script_file(fixture(fixture_name)); }

    // The field's cells on its row, from the start column.
    std::string shown(int column, int row, std::size_t length) const {
        return screen.row_text(row).substr(column, length);
    }
};

// One edit of a field that starts at column 10: what was there, which keys came and what must
// remain in the buffer, in the return value and in the cursor.
struct key_case {
    const char* what;
    const char* start;
    // The buffer size with the terminator counted, so 5 leaves room for four characters.
    int16_t size;
    std::vector<uint16_t> keys;  // the last one must end the editing
    const char* expected;
    // 13 when Enter ended the editing, 27 when Esc did.
    int16_t result;
    int16_t end_x;  // the remembered column afterwards; the field starts at 10
};

// Until some editing key has been pressed, a typed character replaces the whole text; afterwards
// characters are inserted at the offset. In "abcd" with size 5, Right moves to offset 1, x goes in
// there and the d falls off, which leaves "axbc" and column 12. Ignored keys don't use up the
// first-key rule, so x after Tab still replaces. Esc brings the text back but leaves the cursor at
// the last offset: after x and y it stays at column 12.
const key_case key_cases[] = {
    {"a first character replaces the text", "abc", 20, {'x', KEY_ENTER}, "x", 13, 11},
    {"after a move a character is inserted",
     "abc",
     20,
     {KEY_RIGHT, 'x', KEY_ENTER},
     "axbc",
     13,
     12},
    {"typing goes on after the first key", "abc", 20, {'x', 'y', 'z', KEY_ENTER}, "xyz", 13, 13},
    {"a blank as the first key replaces the text", "abc", 20, {' ', KEY_ENTER}, " ", 13, 11},
    {"insertion in a full text drops the last character",
     "abcd",
     5,
     {KEY_RIGHT, 'x', KEY_ENTER},
     "axbc",
     13,
     12},
    {"nothing is inserted at the end of a full text",
     "abcd",
     5,
     {KEY_END, 'x', KEY_ENTER},
     "abcd",
     13,
     14},
    {"Backspace deletes left of the offset",
     "abc",
     20,
     {KEY_END, KEY_BACKSPACE, KEY_ENTER},
     "ab",
     13,
     12},
    {"Backspace inside the text",
     "abc",
     20,
     {KEY_END, KEY_LEFT, KEY_BACKSPACE, KEY_ENTER},
     "ac",
     13,
     11},
    {"Backspace at offset 0 only clears the first-key flag",
     "abc",
     20,
     {KEY_BACKSPACE, 'x', KEY_ENTER},
     "xabc",
     13,
     11},
    {"Left at offset 0 only clears the first-key flag",
     "abc",
     20,
     {KEY_LEFT, 'x', KEY_ENTER},
     "xabc",
     13,
     11},
    {"Right at the end stays at the end",
     "abc",
     20,
     {KEY_END, KEY_RIGHT, KEY_RIGHT, 'x', KEY_ENTER},
     "abcx",
     13,
     14},
    {"Right past the end comes back to the end",
     "abc",
     20,
     {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_ENTER},
     "abc",
     13,
     13},
    {"Left moves one left", "abc", 20, {KEY_END, KEY_LEFT, 'x', KEY_ENTER}, "abxc", 13, 13},
    {"Home goes to the start", "abc", 20, {KEY_END, KEY_HOME, 'x', KEY_ENTER}, "xabc", 13, 11},
    {"Home as the first key clears the flag",
     "abc",
     20,
     {KEY_HOME, 'x', KEY_ENTER},
     "xabc",
     13,
     11},
    {"End as the first key clears the flag", "abc", 20, {KEY_END, 'x', KEY_ENTER}, "abcx", 13, 14},
    {"Del deletes at the offset", "abc", 20, {KEY_DEL, KEY_ENTER}, "bc", 13, 10},
    {"Del inside the text", "abc", 20, {KEY_RIGHT, KEY_DEL, KEY_ENTER}, "ac", 13, 11},
    {"Del clears the flag", "abc", 20, {KEY_DEL, 'x', KEY_ENTER}, "xbc", 13, 11},
    {"Del at the end changes nothing", "abc", 20, {KEY_END, KEY_DEL, KEY_ENTER}, "abc", 13, 13},
    {"Ctrl+Backspace empties the text",
     "abc",
     20,
     {KEY_RIGHT, KEY_CTRL_BACKSPACE, KEY_ENTER},
     "",
     13,
     10},
    {"after Ctrl+Backspace characters are inserted",
     "abc",
     20,
     {KEY_CTRL_BACKSPACE, 'x', KEY_ENTER},
     "x",
     13,
     11},
    {"Alt+Backspace restores the start, then inserts",
     "abc",
     20,
     {'x', 'y', KEY_ALT_BACKSPACE, 'z', KEY_ENTER},
     "zabc",
     13,
     11},
    {"Alt+Backspace puts the cursor at the start",
     "abc",
     20,
     {KEY_END, 'd', KEY_ALT_BACKSPACE, KEY_ENTER},
     "abc",
     13,
     10},
    {"Esc restores the starting text", "abc", 20, {'x', 'y', KEY_ESC}, "abc", 27, 12},
    {"Esc after Ctrl+Backspace restores the starting text",
     "abc",
     20,
     {KEY_CTRL_BACKSPACE, KEY_ESC},
     "abc",
     27,
     10},
    {"Esc as the first key", "abc", 20, {KEY_ESC}, "abc", 27, 10},
    {"Enter keeps the edited text", "abc", 20, {KEY_END, 'd', KEY_ENTER}, "abcd", 13, 14},
    {"Enter alone keeps the text", "abc", 20, {KEY_ENTER}, "abc", 13, 10},
    {"Tab, KEY_F1, Up, Down and line feed are ignored",
     "abc",
     20,
     {KEY_TAB, KEY_F1, KEY_UP, KEY_DOWN, LINE_FEED, 'x', KEY_ENTER},
     "x",
     13,
     11},
    {"ignored keys between typed ones change nothing",
     "abc",
     20,
     {'x', KEY_TAB, KEY_F1, 'y', KEY_ENTER},
     "xy",
     13,
     12},
    {"the internal codes 0xF8-0xFF are ignored as first keys",
     "abc",
     20,
     {0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 'x', KEY_ENTER},
     "x",
     13,
     11},
    {"the internal codes are never inserted",
     "abc",
     20,
     {KEY_RIGHT, 0xFE, 0xFF, 'x', KEY_ENTER},
     "axbc",
     13,
     12},
    {"code page 437 letters are typed", "abc", 20, {0x84, 0x94, KEY_ENTER}, "\x84\x94", 13, 12},
    {"the last code below the internal ones is typed",
     "abc",
     20,
     {0xF7, KEY_ENTER},
     "\xF7",
     13,
     11},
    {"a blank is a character", "abc", 20, {KEY_END, ' ', 'd', KEY_ENTER}, "abc d", 13, 15},
};

TEST_F(EditorTest, KeyTable) {
    for (const key_case& c : key_cases) {
        reset_engine();
        char text[100];
        std::strcpy(text, c.start);
        for (uint16_t key : c.keys) screen.push_key(key);
        // The field starts wherever the cursor is, so end_x is 10 plus the offset at which the
        // editing ended.
        move_cursor(10, 5);
        int16_t result = edit_field(text, c.size, nullptr);
        EXPECT_EQ(std::string(text), c.expected) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        // Keys left over would mean that an earlier key ended the field.
        EXPECT_EQ(screen.keys_left(), 0u) << c.what;
        EXPECT_EQ(cursor_x(), c.end_x) << c.what;
        EXPECT_EQ(cursor_y(), 5) << c.what;
    }
}

TEST_F(EditorTest, DrawsAtTheCursorAndLeavesTheCursorAtTheOffset) {
    char text[20] = "abc";
    screen.push_keys({KEY_RIGHT, KEY_RIGHT, KEY_ENTER});
    move_cursor(10, 5);
    edit_field(text, 20, nullptr);
    // Four cells are compared for three letters, so the blank after the text is checked as well.
    EXPECT_EQ(shown(10, 5, 4), "abc ");
    EXPECT_EQ(cursor_x(), 12);
    EXPECT_EQ(cursor_y(), 5);
}

TEST_F(EditorTest, BlanksCoverTheCharactersOfALongerEarlierText) {
    char text[20] = "abcdef";
    // The first drawing shows six letters. After the x, blanks must cover the other five cells, or
    // "bcdef" would stay visible.
    screen.push_keys({KEY_CTRL_BACKSPACE, 'x', KEY_ENTER});
    move_cursor(10, 5);
    edit_field(text, 20, nullptr);
    EXPECT_EQ(shown(10, 5, 7), "x      ");
}

TEST_F(EditorTest, EscDoesNotDrawTheFieldAgain) {
    char text[20] = "abc";
    screen.push_keys({'x', KEY_ESC});
    move_cursor(10, 5);
    EXPECT_EQ(edit_field(text, 20, nullptr), 27);
    EXPECT_STREQ(text, "abc");
    // The buffer is back to abc, but the screen still shows the last drawing, made after the x.
    EXPECT_EQ(shown(10, 5, 3), "x  ");
}

TEST_F(EditorTest, FieldAtColumn60IsCutToTheScreenEdge) {
    // Width 79 - 60 = 19: the field holds 18 characters.
    char text[40] = "abcdefghijklmnopqrstuvwxy";  // 25 characters
    // The starting text is cut from 25 characters to 18 before the first key. End then stands at
    // the end of a full field, so the z has no room and is dropped.
    screen.push_keys({KEY_END, 'z', KEY_ENTER});
    move_cursor(60, 3);
    edit_field(text, 40, nullptr);
    EXPECT_STREQ(text, "abcdefghijklmnopqr");
}

TEST_F(EditorTest, FieldAtColumn60TypingIntoAnEmptyFieldStopsAt18) {
    char text[40] = "";
    screen.push_text("123456789012345678901234");
    screen.push_key(KEY_ENTER);
    move_cursor(60, 3);
    edit_field(text, 40, nullptr);
    EXPECT_STREQ(text, "123456789012345678");
}

TEST_F(EditorTest, AltBackspaceAtTheScreenEdgeBringsBackTheWholeStart) {
    const char* start = "abcdefghijklmnopqrstuvwxy";
    char text[40];
    std::strcpy(text, start);
    screen.push_keys({KEY_RIGHT, KEY_ALT_BACKSPACE, KEY_ENTER});
    move_cursor(60, 3);
    // Two limits meet here: typing is held to 18 characters, but the restored text returns with
    // all 25, because it comes from a copy kept before the cut. Only the drawing is limited, to
    // the 20 cells from column 60 to 79.
    edit_field(text, 40, nullptr);
    EXPECT_STREQ(text, start);
    EXPECT_EQ(shown(60, 3, 20), "abcdefghijklmnopqrst");  // drawn up to the edge
}

TEST_F(EditorTest, TypingAfterAltBackspaceAtTheEdgeCutsBackToTheCapacity) {
    char text[40] = "abcdefghijklmnopqrstuvwxy";
    screen.push_keys({KEY_RIGHT, KEY_ALT_BACKSPACE, 'x', KEY_ENTER});
    move_cursor(60, 3);
    edit_field(text, 40, nullptr);
    // The restored text is 25 characters long again. Inserting x at the start applies the capacity
    // of 18 once more, which keeps x and the 17 letters from a to q.
    EXPECT_STREQ(text, "xabcdefghijklmnopq");
}

// The field is as wide as the buffer unless it would then reach column 80;
// it holds one character less than its width.
struct width_case {
    int16_t column;  // 80: after a text that ended at the right edge
    int16_t size;
    std::size_t capacity;
};

// A field at column 59 with size 20 ends at 79 and keeps its width, so it holds 19. At column 60
// the same size would reach 80, so the width becomes 79 - 60 = 19 and it holds 18. From column 78
// on, the width is 1 or less and the capacity is 0, never negative.
const width_case width_cases[] = {
    {10, 20, 19}, {59, 20, 19}, {60, 20, 18}, {60, 19, 18}, {60, 40, 18}, {61, 18, 17},
    {0, 79, 78},  {0, 80, 78},  {78, 10, 0},  {79, 10, 0},  {80, 10, 0},  {5, 1, 0},
};

// Puts the cursor where the field shall start. Column 80 lies past the last cell, so it is reached
// by writing ten characters from column 70.
void start_field_at(int16_t column, int16_t row) {
    if (column < 80) {
        move_cursor(column, row);
        return;
    }
    move_cursor(70, row);
    put_text("0123456789");  // leaves the remembered column at 80
}

TEST_F(EditorTest, FieldWidthAtTheScreenEdge) {
    for (const width_case& c : width_cases) {
        const std::string what = std::to_string(c.column) + "/" + std::to_string(c.size);
        reset_engine();
        char text[100];
        // The buffer is filled well past the largest size in the table, 80, so the terminator set
        // below decides the length. With size 20 the text is 19 characters long, one too many at
        // column 60.
        std::memset(text, 'b', 90);
        text[90] = 0;
        text[c.size - 1] = 0;  // the longest text that fits the buffer
        screen.push_key(KEY_ENTER);
        start_field_at(c.column, 3);
        // If the cursor didn't get there, the capacities below would belong to another column.
        ASSERT_EQ(cursor_x(), c.column) << what;
        edit_field(text, c.size, nullptr);
        EXPECT_EQ(std::strlen(text), c.capacity) << "starting text cut, " << what;

        text[0] = 0;
        // 90 characters are more than any of the fields can hold, so typing always runs into the
        // capacity.
        screen.push_text(std::string(90, 'a'));
        screen.push_key(KEY_ENTER);
        // The first edit moved the cursor, so the field has to be placed again.
        start_field_at(c.column, 3);
        edit_field(text, c.size, nullptr);
        EXPECT_EQ(std::string(text), std::string(c.capacity, 'a')) << "typed, " << what;
    }
}

TEST_F(EditorTest, FieldAtTheLastColumnsHoldsNothing) {
    char text[10] = "abc";
    // At column 79 the width is 0: the starting text is cut to nothing and both letters are
    // dropped, yet Enter still ends the field.
    screen.push_keys({'x', 'y', KEY_ENTER});
    move_cursor(79, 0);
    edit_field(text, 10, nullptr);
    EXPECT_STREQ(text, "");
}

// Esc and Alt+Backspace give back the whole starting text, also one wider
// than the screen.
TEST_F(EditorTest, TheStartingTextIsKeptWhole) {
    std::string start(100, 'a');
    // The two different letters sit at offsets 79 and 80, on either side of the screen's width, so
    // a text cut or joined there would not compare equal.
    start[79] = 'b';
    start[80] = 'c';
    const std::vector<uint16_t> endings[] = {{KEY_ESC}, {'x', KEY_ALT_BACKSPACE, KEY_ENTER}};
    for (const auto& keys : endings) {
        char text[120];
        std::strcpy(text, start.c_str());
        for (uint16_t key : keys) screen.push_key(key);
        move_cursor(0, 0);
        edit_field(text, 120, nullptr);
        EXPECT_EQ(std::string(text), start) << "last key " << keys.back();
    }
}

// A filter is a plain function without a place for state, so its calls are counted in a global
// that the test sets to zero first.
int filter_calls = 0;
char* counting_filter(char* text) {
    ++filter_calls;
    return text;
}

TEST_F(EditorTest, TheFilterRunsOnEveryTurn) {
    filter_calls = 0;
    char text[20] = "abc";
    screen.push_keys({'x', 'y', KEY_ENTER});
    move_cursor(0, 0);
    edit_field(text, 20, counting_filter);
    // One call for each key read: before x, before y and before Enter.
    EXPECT_EQ(filter_calls, 3);
}

TEST_F(EditorTest, UpperCaseFilterShowsFromTheFirstDrawing) {
    char text[20] = "abc";
    screen.push_keys({KEY_ESC});
    move_cursor(10, 5);
    edit_field(text, 20, jono_isoksi);
    // The filter works on the buffer before the first drawing, so the capitals are seen although
    // no letter was typed.
    EXPECT_EQ(shown(10, 5, 3), "ABC");
    EXPECT_STREQ(text, "abc");  // Esc gives back the unfiltered start
}

TEST_F(EditorTest, UpperCaseFilterTurnsTypedLettersUpperCase) {
    char text[20] = "abc";
    screen.push_keys({KEY_END, 'd', 0x84, KEY_ENTER});
    move_cursor(10, 5);
    edit_field(text, 20, jono_isoksi);
    // 0x84 and 0x8E are ä and Ä in code page 437, so the filter must know letters beyond ASCII.
    EXPECT_STREQ(text, "ABCD\x8E");
}

TEST_F(EditorTest, TrailingBlankIsGoneWithTheTrimFilter) {
    char text[20] = "ab";
    // Each blank makes the text "ab ", which the filter trims to "ab" before the next key. The
    // offset must come back with it, so that c lands right after the b.
    screen.push_keys({KEY_END, ' ', ' ', 'c', KEY_ENTER});
    move_cursor(0, 0);
    edit_field(text, 20, poista_lopputyhjat);
    EXPECT_STREQ(text, "abc");
}

TEST_F(EditorTest, NullTextIsNotEdited) {
    screen.push_key(KEY_ENTER);
    // The result is the same as for Esc. It returns before reading, so the key is still in the
    // queue.
    EXPECT_EQ(edit_field(nullptr, 20, nullptr), 27);
    EXPECT_EQ(screen.keys_left(), 1u);
}

// The I command and its filters, on the variables of a fixture script.

std::string command(const char* text) {
    // cmd_edit looks for the internal separator code and not for the ';' that a script's author
    // types, so the tests make the change themselves.
    std::string command = text;
    for (char& c : command)
        if (c == ';') c = static_cast<char>(CODE_SEPARATOR);
    return command;
}

const char* run_edit(const char* text) {
    // cmd_edit takes writable text, so it gets a copy and not the literal.
    std::string copy = command(text);
    return cmd_edit(copy.data());
}

struct filter_case {
    const char* command;
    const char* start;
    const char* expected;
    // Rows that name no keys press Enter alone, so their expected value is what the filters make
    // of the starting text.
    std::vector<uint16_t> keys = {KEY_ENTER};
};

// Codes are found anywhere in the text after the name, so JPA names both JP and PA through the
// shared P. They are applied in the table's order, not the order written: JAJI first makes "ABC
// DEF" and then "Abc Def", while the other order would leave it all in capitals. P2 shortens each
// run of blanks to one, so "  a   b  " becomes " a b ", and PT also removes those at the ends.
const filter_case filter_cases[] = {
    {"I nimi", "  matti   MEIK\x8eL\x8eINEN ", "  matti   MEIK\x8eL\x8eINEN "},
    {"I nimi;JI", "matti meik\x84l\x84inen", "MATTI MEIK\x8eL\x8eINEN"},
    {"I nimi;JP", "MATTI MEIK\x8eL\x8eINEN", "matti meik\x84l\x84inen"},
    {"I nimi;JA", "mATTI mEIK\x8eL\x8eINEN", "Matti Meik\x84l\x84inen"},
    {"I nimi;PT", "  a   b  ", "a b"},
    {"I nimi;PA", "  a   b  ", "a   b  "},
    {"I nimi;PL", "  a   b  ", "  a   b"},
    {"I nimi;P2", "  a   b  ", " a b "},
    {"I nimi;JIPT", "  matti   meik\x84l\x84inen ", "MATTI MEIK\x8eL\x8eINEN"},
    {"I nimi;P2JI", " a  b", " A B"},
    {"I nimi;JI,P2", " a  b", " A B"},
    {"I nimi;JPA", "  ABC", "abc"},         // names both JP and PA
    {"I nimi;JAJI", "abc def", "Abc Def"},  // table order: JI before JA
    {"I nimi;ji", "abc", "abc"},            // codes are upper case
    // The filters run before every drawing, also on typed text.
    {"I nimi;JI", "ab", "ABCD", {KEY_END, 'c', 'd', KEY_ENTER}},
    {"I nimi;PT", "ab", "abc", {KEY_END, ' ', 'c', KEY_ENTER}},  // a blank at the end is gone
    {"I nimi;PL", "ab", "abc", {KEY_END, ' ', 'c', KEY_ENTER}},
    {"I nimi;PT", "ab", "a b", {KEY_RIGHT, ' ', KEY_ENTER}},  // between two characters it stays
    {"I nimi;PA", "ab", "ab", {' ', ' ', 'a', 'b', KEY_ENTER}},
    {"I nimi;P2", "ab", "a b", {KEY_RIGHT, ' ', ' ', KEY_ENTER}},
    {"I nimi;JI", "abc", "abc", {'x', KEY_ESC}},  // Esc gives back the unfiltered start
};

TEST_F(EditorTest, EditCommandFilters) {
    for (const filter_case& c : filter_cases) {
        reset_engine();
        load("editor_vars.mnu");
        // A value that didn't fit the variable would make the comparison below pointless.
        ASSERT_EQ(set_var("nimi", c.start), 0);
        for (uint16_t key : c.keys) screen.push_key(key);
        move_cursor(5, 5);
        EXPECT_EQ(run_edit(c.command), nullptr);
        EXPECT_STREQ(get_var("nimi"), c.expected) << c.command << " from \"" << c.start << '"';
        // The field was opened and took its keys. An unknown variable would have left them unread.
        EXPECT_EQ(screen.keys_left(), 0u) << c.command;
    }
}

TEST_F(EditorTest, EditCommandTypesIntoTheVariable) {
    load("editor_vars.mnu");
    screen.push_text("uusi");
    screen.push_key(KEY_ENTER);
    run_edit("I jono");
    EXPECT_STREQ(get_var("jono"), "uusi");
}

TEST_F(EditorTest, EditCommandRespectsTheVariableCapacity) {
    load("editor_vars.mnu");  // lyhyt holds at most 4 characters
    screen.push_text("abcdefg");
    screen.push_key(KEY_ENTER);
    move_cursor(0, 0);
    run_edit("I lyhyt");
    // The limit comes from the variable and not from the screen: at column 0 there is room for all
    // seven letters.
    EXPECT_STREQ(get_var("lyhyt"), "abcd");
}

TEST_F(EditorTest, EditCommandOnAnUnknownNameDoesNothing) {
    load("editor_vars.mnu");
    screen.push_key('x');
    EXPECT_EQ(run_edit("I tuntematon"), nullptr);
    // No field was opened, so the key is left for the next reader.
    EXPECT_EQ(screen.keys_left(), 1u);
}

TEST_F(EditorTest, EditCommandShorterThanTwoCharactersDoesNothing) {
    load("editor_vars.mnu");
    screen.push_key('x');
    // The name starts after "I ", so a text of one character has none to look up.
    EXPECT_EQ(run_edit("I"), nullptr);
    EXPECT_EQ(screen.keys_left(), 1u);
}

TEST_F(EditorTest, EditCommandLeavesTheCommandTextAsItWas) {
    load("editor_vars.mnu");
    screen.push_key(KEY_ENTER);
    // The buffer is kept by the test, so a separator overwritten to cut the name out and not put
    // back would show here.
    std::string text = command("I nimi;JI");
    std::string before = text;
    cmd_edit(text.data());
    EXPECT_EQ(text, before);
}

TEST_F(EditorTest, FilterCodesApplyToTheirOwnCommandOnly) {
    load("editor_vars.mnu");
    screen.push_key(KEY_ENTER);
    run_edit("I nimi;JI");
    char text[20] = "abc";
    EXPECT_STREQ(filter_text(text), "abc");
    screen.push_key(KEY_ENTER);
    edit_field(text, 20, filter_text);
    EXPECT_STREQ(text, "abc");
}

// No key is queued, so the read throws out of the middle of the command. The filter codes have to
// be dropped on that path too, not just on a normal return.
TEST_F(EditorTest, FilterCodesEndWithTheCommandWhenInputEnds) {
    load("editor_vars.mnu");
    EXPECT_THROW(run_edit("I nimi;JI"), input_ended);
    char text[20] = "abc";
    EXPECT_STREQ(filter_text(text), "abc");
}

TEST_F(EditorTest, EditVarReturnsTheValueBufferWhicheverKeyEnds) {
    load("editor_vars.mnu");
    screen.push_keys({'x', KEY_ESC});
    char* value = edit_var("jono", nullptr);
    ASSERT_NE(value, nullptr);
    // The variable's own buffer is returned, not a copy, and Esc doesn't turn the result into
    // null. Null is kept for an unknown name.
    EXPECT_EQ(value, get_var("jono"));
    EXPECT_STREQ(value, "alku");
}

TEST_F(EditorTest, EditVarOfAnUnknownNameIsNull) {
    load("editor_vars.mnu");
    EXPECT_EQ(edit_var("tuntematon", nullptr), nullptr);
}

// The order is part of the behaviour, since filter_text applies the rows from the top: JI has to
// come before JA for the two to work together.
TEST_F(EditorTest, FilterTableRowsInOrder) {
    const char* codes[] = {"JI", "JP", "JA", "PT", "PA", "PL", "P2"};
    edit_filter filters[] = {jono_isoksi,       jono_pieneksi,      jono_alku_isoksi, poista_tyhjat,
                             poista_alkutyhjat, poista_lopputyhjat, poista_2_tyhjat};
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(filter_table[i].code, codes[i]);
        EXPECT_EQ(filter_table[i].filter, filters[i]) << codes[i];
    }
    // A row with a null code ends the table, so a search can stop there without knowing the number
    // of rows.
    EXPECT_EQ(filter_table[7].code, nullptr);
}

}  // namespace
