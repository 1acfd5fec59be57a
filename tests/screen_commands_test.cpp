// Screen commands: Goto, C, T, R, Kello and Pvm with its date patterns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/memory_console.h"
#include "fixed_clock.h"
#include "interp/commands.h"
#include "interp/engine.h"
#include "run.h"
#include "screen/screen.h"
#include "script/codes.h"
#include "script/loader.h"
#include "test_support.h"

namespace {

// Runs single script commands on a console held in memory and checks the cursor, characters and
// colors they leave. The fixture wraps a command in @ signs, codes it and hands it to the
// interpreter, which draws on the shared screen; a few tests call the clock and date functions
// directly and compare the returned text. The clock is shared as well, so it is stopped at a known
// date before each test and released after it. The cases of a table follow one another on the same
// state, so each loop first sets again what its case depends on.
void set_date(int day, int month, int year, int hour = 23, int minute = 20) {
    stop_clock_at(day, month, year, hour, minute);
}

class ScreenCommandsTest : public EngineTest {
   protected:
    void SetUp() override {
        EngineTest::SetUp();
        set_date(21, 12, 2024);
    }
    // A null clock means the system's own again, so that a stopped date doesn't reach later tests
    // in the same process.
    void TearDown() override {
        set_clock(nullptr);
        EngineTest::TearDown();
    }
    void run_script_command(const std::string& command) {
        std::string text = coded("@" + command + "@");
        run_commands(text.data());
    }
    // A fresh screen filled with 'x', the cursor at (column, row).
    void start_at(int column, int row) {
        screen = MemoryConsole();
        reset_screen();
        // The filler makes written blanks differ from untouched cells. The cursor is placed last,
        // since writing the rows moves it.
        for (int y = 0; y < MemoryConsole::HEIGHT; ++y) {
            move_cursor(0, static_cast<int16_t>(y));
            put_text(std::string(MemoryConsole::WIDTH, 'x').c_str());
        }
        move_cursor(static_cast<int16_t>(column), static_cast<int16_t>(row));
    }
    std::string row_part(int row, int from, int length) {
        return screen.row_text(row).substr(static_cast<std::size_t>(from),
                                           static_cast<std::size_t>(length));
    }
};

TEST_F(ScreenCommandsTest, GotoMovesTheCursorAndKeepsWhatIsMissing) {
    struct Case {
        const char* command;
        int x, y;
    };
    // From (7, 9), a negative number keeps its coordinate, and one too large stops at column 79 or
    // row 24. A column that is no number becomes 0. The row is read only when a comma comes right
    // after the column's digits: "3 ,4" ends at (3, 9), while "3, 4" reaches (3, 4).
    const Case cases[] = {
        {"Goto 10,5", 10, 5},        {"Goto 10", 10, 9},         {"Goto -1,3", 7, 3},
        {"Goto ,3", 0, 9},           {"Goto 200,40", 79, 24},    {"Goto 3, 4", 3, 4},
        {"Goto 3 ,4", 3, 9},         {"Goto +2,+3", 2, 3},       {"Goto 5,-7", 5, 9},
        {"Goto 99999999,1", 79, 1},  {"Goto -99999999,1", 7, 1}, {"Goto x,1", 0, 9},
        {"Goto 4294967301,1", 5, 1},  // a longer number keeps its low 32 bits
    };
    for (const Case& c : cases) {
        move_cursor(7, 9);
        run_script_command(c.command);
        EXPECT_EQ(c.x, cursor_x()) << c.command;
        EXPECT_EQ(c.y, cursor_y()) << c.command;
    }
}

TEST_F(ScreenCommandsTest, ColorSetsTheAttributeOfLaterText) {
    struct Case {
        const char* command;
        int attribute;
    };
    // Numbers may be decimal, hexadecimal or octal: 30, 0x1E and 036 are the same color. Only the
    // low byte counts, so 0x11E gives 0x1E and -1 gives 0xFF; 4294967326 is 2^32 + 30 and gives
    // 0x1E too.
    const Case cases[] = {
        {"C 0x1E", 0x1E}, {"C 30", 0x1E},    {"C 036", 0x1E},
        {"C 0X1e", 0x1E}, {"C 0x11E", 0x1E}, {"C -1", 0xFF},
        {"C red", 0x07},  {"C  4", 0x04},    {"C 4294967326", 0x1E},
    };
    for (const Case& c : cases) {
        set_color(0x07);
        move_cursor(0, 0);
        // The A is plain text after the command's closing sign; its cell at (0, 0) shows the color
        // the command left.
        run_script_command(std::string(c.command) + "@A");
        EXPECT_EQ(c.attribute, screen.attribute_at(0, 0)) << c.command;
    }
}

TEST_F(ScreenCommandsTest, TabWritesBlanksUpToTheColumn) {
    struct Case {
        int start;
        const char* command;
        int end;
    };
    // A column at or left of the cursor writes nothing, and so does a word. The furthest stop is
    // column 78, as "T 100" shows.
    const Case cases[] = {
        {10, "T 40", 40},  {0, "T 100", 78}, {10, "T 5", 10},         {10, "T 10", 10},
        {0, "T 0x20", 32}, {3, "T x", 3},    {0, "T 4294967336", 40},
    };
    for (const Case& c : cases) {
        start_at(c.start, 4);
        run_script_command(c.command);
        EXPECT_EQ(c.end, cursor_x()) << c.command;
        EXPECT_EQ(std::string(static_cast<std::size_t>(c.end - c.start), ' '),
                  row_part(4, c.start, c.end - c.start))
            << c.command;
        // The cell at the end column must still hold the filler, which catches one blank too many.
        EXPECT_EQ('x', screen.char_at(c.end, 4)) << c.command;
    }
}

TEST_F(ScreenCommandsTest, RepeatDrawsARowAndPutsTheCursorBack) {
    struct Case {
        int start;
        const char* command;
        std::string drawn;
    };
    // Without a semicolon blanks are drawn; with one but nothing after it, nothing is. Only the
    // first character after it counts, and that may be a semicolon itself. The row's end cuts the
    // count: from column 70, 100 becomes 10.
    const Case cases[] = {
        {5, "R 10;*", std::string(10, '*')},
        {5, "R 3", "   "},
        {70, "R 100;-", std::string(10, '-')},
        {5, "R 5;", ""},
        {5, "R 10;xyz", std::string(10, 'x')},
        {0, "R 300;=", std::string(80, '=')},
        {5, "R 3;;", ";;;"},
        {5, "R 3;#", "###"},
        {5, "R 0x3;+", "+++"},
        {5, "R -3;+", ""},
        {5, "R many;+", ""},
        {5, "R 4294967299;+", "+++"},
    };
    for (const Case& c : cases) {
        start_at(c.start, 2);
        run_script_command(c.command);
        EXPECT_EQ(c.drawn, row_part(2, c.start, static_cast<int>(c.drawn.size()))) << c.command;
        const int after = c.start + static_cast<int>(c.drawn.size());
        // For the cases that draw nothing, the comparison above is of two empty strings, so this
        // cell is their real check. A row drawn to column 80 has no cell after it.
        if (after < 80) {
            EXPECT_EQ('x', screen.char_at(after, 2)) << c.command;
        }
        EXPECT_EQ(c.start, cursor_x()) << c.command;
        EXPECT_EQ(2, cursor_y()) << c.command;
    }
}

TEST_F(ScreenCommandsTest, KelloShowsTheClockAsHoursAndMinutes) {
    set_date(1, 1, 2024, 9, 5);
    EXPECT_STREQ("09:05", cmd_clock(nullptr));
    set_date(1, 1, 2024, 23, 59);
    run_script_command("Kello");
    EXPECT_EQ("23:59", screen.row_text(0).substr(0, 5));
}

TEST_F(ScreenCommandsTest, KelloReadsTheSystemClockByDefault) {
    set_clock(nullptr);
    const std::string shown = cmd_clock(nullptr);
    // Stops the test on a wrong length, since the lines below index five characters.
    ASSERT_EQ(5u, shown.size());
    EXPECT_TRUE(isdigit(shown[0]) && isdigit(shown[1]) && shown[2] == ':' && isdigit(shown[3]) &&
                isdigit(shown[4]))
        << shown;
    EXPECT_LT(std::stoi(shown.substr(0, 2)), 24);
}

TEST_F(ScreenCommandsTest, DatePatternsFillTheirFields) {
    struct Case {
        int day, month, year;
        std::string command;
        std::string shown;
    };
    // A run of one letter is one field: on the 5th, p gives 5 and both pp and ppp give 05. Four
    // day or month letters get 20 in front, so kkkk in December is 2012. Capitals are plain text.
    // Output stops at 44 characters, but a field begun before that is written whole: 43 x's and
    // vvvv make 47.
    const Case cases[] = {
        {21, 12, 2024, "Pvm", "21.12.2024"},
        {21, 12, 2024, "Pvm ", "21.12.2024"},
        {7, 3, 1994, "Pvm", "07.03.1994"},
        {21, 12, 2024, "Pvm pp.kk.vv", "21.12.24"},
        {21, 12, 2024, "Pvm kk/vvvv", "12/2024"},
        {21, 12, 2024, "Pvm p.k.", "21.12."},
        {5, 3, 2007, "Pvm p.k.vv", "5.3.07"},
        {5, 3, 2007, "Pvm ppp", "05"},
        {5, 3, 2007, "Pvm vvvvv", "07"},
        {21, 12, 2024, "Pvm Date: pp.kk.vvvv", "Date: 21.12.2024"},
        {21, 12, 2024, "Pvm KPV", "KPV"},
        {21, 12, 2024, "Pvm kkkk pppp", "2012 2021"},
        {21, 12, 1994, "Pvm vvvv vv v", "1994 94 94"},
        {21, 12, 2024, "Pvmx", "21.12.2024"},
        {21, 12, 2024, "Pvmxp", "21"},  // the fifth character starts the pattern
        {21, 12, 2024, "Pvm  p", " 21"},
        {21, 12, 2024, "Pvm " + std::string(60, 'x'), std::string(44, 'x')},
        {21, 12, 2024, "Pvm " + std::string(43, 'x') + "vvvv", std::string(43, 'x') + "2024"},
        {21, 12, 2024, "Pvm " + std::string(44, 'x') + "vvvv", std::string(44, 'x')},
    };
    for (const Case& c : cases) {
        set_date(c.day, c.month, c.year);
        // A clean screen for each case, or a short date would show the tail of a longer one before
        // it.
        screen = MemoryConsole();
        reset_screen();
        run_script_command(c.command);
        std::string row = screen.row_text(0);
        // Cuts the blanks that fill the row to its width; blanks a pattern itself ends with go too
        // and are not checked.
        row.erase(row.find_last_not_of(' ') + 1);
        EXPECT_EQ(c.shown, row) << c.command;
    }
}

TEST_F(ScreenCommandsTest, FormatDateWithoutPatternGivesTheDefault) {
    set_date(1, 2, 2003);
    // No pattern and an empty one both give the default, day.month.year with leading zeros.
    EXPECT_STREQ("01.02.2003", format_date(nullptr));
    EXPECT_STREQ("01.02.2003", format_date(""));
    EXPECT_STREQ("1/2", format_date("p/k"));
}

}  // namespace
