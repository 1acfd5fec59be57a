// The in-memory console that the engine's tests draw on.
#include "console/memory_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/keys.h"
#include "test_support.h"

namespace {

// text() drops the blanks at the end of each row and puts a line feed between rows, so 25 empty
// rows leave 24 line feeds. row_text() keeps all 80 columns.
const std::string BLANK_SCREEN(24, '\n');  // 25 empty rows

// Takes one-based positions as set_cursor does, while char_at, attribute_at and the cursor getters
// count from zero.
void write_at(MemoryConsole& c, int column, int row, const std::string& text) {
    c.set_cursor(column, row);
    c.write(text.data(), text.size());
}

TEST(MemoryConsole, StartsBlankInLightGrey) {
    MemoryConsole c;
    EXPECT_EQ(c.text(), BLANK_SCREEN);
    EXPECT_EQ(c.row_text(0), std::string(80, ' '));
    EXPECT_EQ(c.attribute(), 0x07);
    EXPECT_EQ(c.attribute_at(79, 24), 0x07);
    EXPECT_EQ(c.clear_count(), 0);
}

TEST(MemoryConsole, WritesAtOneBasedPositionsInTheCurrentAttribute) {
    MemoryConsole c;
    c.set_attribute(0x1E);
    write_at(c, 3, 2, "hi");
    // Column 3, row 2 is cell (2, 1). The two letters fill cells 2 and 3, so cell 4 keeps its old
    // attribute and the cursor rests there.
    EXPECT_EQ(c.char_at(2, 1), 'h');
    EXPECT_EQ(c.attribute_at(3, 1), 0x1E);
    EXPECT_EQ(c.attribute_at(4, 1), 0x07);
    EXPECT_EQ(c.cursor_column(), 4);
    EXPECT_EQ(c.cursor_row(), 1);
}

TEST(MemoryConsole, PositionsOffTheScreenLeaveTheCursor) {
    MemoryConsole c;
    c.set_cursor(10, 10);
    // Valid positions are 1 to 80 and 1 to 25. One bad coordinate rejects the whole move: {1, 26}
    // does not take the valid column either.
    const int off[][2] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-3, 5}};
    for (const auto& p : off) {
        c.set_cursor(p[0], p[1]);
        EXPECT_EQ(c.cursor_column(), 9) << p[0] << "," << p[1];
        EXPECT_EQ(c.cursor_row(), 9) << p[0] << "," << p[1];
    }
}

TEST(MemoryConsole, ClipsAtTheRightEdgeWithoutWrapping) {
    MemoryConsole c;
    // Column 78 leaves three cells, so "abc" is shown and "def" is lost. The cursor stops at 80,
    // one past the last cell, and does not go to the next row.
    write_at(c, 78, 1, "abcdef");
    EXPECT_EQ(c.row_text(0).substr(77), "abc");
    EXPECT_EQ(c.row_text(1), std::string(80, ' '));
    EXPECT_EQ(c.cursor_column(), 80);
}

TEST(MemoryConsole, LineFeedGoesDownAndScrollsAtTheBottom) {
    MemoryConsole c;
    write_at(c, 5, 1, "top\nsecond");
    // A line feed also returns to the first column: "second" does not start below "top".
    EXPECT_EQ(c.text(), "    top\nsecond" + std::string(23, '\n'));
    write_at(c, 1, 25, "last\nnew");
    // The line feed on the last row moves everything up by one: "second" goes from row 1 to row 0,
    // "last" from 24 to 23, and "new" is written on the emptied bottom row.
    EXPECT_EQ(c.row_text(0).substr(0, 6), "second");
    EXPECT_EQ(c.row_text(23).substr(0, 4), "last");
    EXPECT_EQ(c.row_text(24).substr(0, 3), "new");
    EXPECT_EQ(c.cursor_row(), 24);
}

TEST(MemoryConsole, ControlBytesOtherThanLineFeedAreCells) {
    MemoryConsole c;
    // The length is given because the text holds a zero byte, which would otherwise end it early.
    write_at(c, 1, 1, std::string("\x1b\r\t\0", 4));
    EXPECT_EQ(c.row_text(0).substr(0, 4), std::string("\x1b\r\t\0", 4));
}

TEST(MemoryConsole, ClearFillsWithTheCurrentAttribute) {
    MemoryConsole c;
    write_at(c, 1, 1, "x");
    c.set_attribute(0x17);
    c.clear();
    EXPECT_EQ(c.text(), BLANK_SCREEN);
    // Clearing recolours cells that were never written, and it also sends the cursor home.
    EXPECT_EQ(c.attribute_at(40, 12), 0x17);
    EXPECT_EQ(c.cursor_column(), 0);
    EXPECT_EQ(c.clear_count(), 1);
}

TEST(MemoryConsole, KeysComeAsPcKeyCodes) {
    MemoryConsole c;
    c.push_key(KEY_LEFT);
    c.push_keys({13, 0x84});
    c.push_text("ab");
    c.push_key(0x1234);  // both bytes set: the low byte's key
    EXPECT_EQ(c.keys_left(), 6u);
    const int expected[] = {KEY_LEFT, 13, 0x84, 'a', 'b', 0x34};
    for (int key : expected) EXPECT_EQ(c.read_key(), key);
    EXPECT_EQ(c.keys_left(), 0u);
    // An empty queue throws instead of waiting, so a test whose script asks for too many keys ends
    // and does not hang.
    EXPECT_THROW(c.read_key(), input_ended);
}

TEST(MemoryConsole, ShellCommandsAreRecordedAndRun) {
    MemoryConsole c;
    char path[] = "/tmp/memory_console_shellXXXXXX";
    // mkstemp is used only to reserve a unique name. The descriptor is closed at once, and the
    // shell opens the file again through its redirection.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string command = "echo ran > " + std::string(path);
    EXPECT_EQ(c.run_shell({command}), 0);
    ASSERT_EQ(c.shell_commands().size(), 1u);
    EXPECT_EQ(c.shell_commands()[0], command);
    FILE* f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    char line[16] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    std::remove(path);
    EXPECT_STREQ(line, "ran\n");

    c.set_shell_enabled(false);
    // With the shell disabled the request is still recorded, but it reports 0; had the command
    // run, the result would be 3.
    EXPECT_EQ(c.run_shell({"echo not run > /dev/null; exit 3"}), 0);
    EXPECT_EQ(c.shell_commands().size(), 2u);
    EXPECT_EQ(c.shell_requests().size(), 2u);
}

// The command's exit status comes back; a signal that ends it is 128+N.
TEST(MemoryConsole, ShellCommandsGiveTheirExitStatus) {
    // In the kill rows with $$ the shell ends itself by the signal. In the nested row only the
    // inner shell dies, and the outer one exits normally with the 130 it saw in $?, so both routes
    // give the same number. 127 is the shell's own status for a command it can't find.
    const struct {
        const char* line;
        int status;
    } cases[] = {
        {"true", 0},
        {"exit 7", 7},
        {"exit 255", 255},
        {"kill -TERM $$", 128 + SIGTERM},
        {"kill -KILL $$", 128 + SIGKILL},
        {"sh -c 'kill -INT $$'; exit $?", 128 + SIGINT},
        {"no-such-program-here 2>/dev/null", 127},
    };
    MemoryConsole c;
    for (const auto& row : cases) EXPECT_EQ(c.run_shell({row.line}), row.status) << row.line;
}

// The environment a command gets is built for it alone: the program's own
// is not changed, a request's entry replaces the program's of that name,
// and a replaced environment holds the request's entries and nothing else.
TEST(MemoryConsole, ShellCommandsGetTheEnvironmentOfTheRequest) {
    // One variable is left out of the request and the other is named in it, to tell inheriting
    // from replacing.
    const scoped_env kept_env("MEMORY_CONSOLE_KEPT", "program");
    const scoped_env over_env("MEMORY_CONSOLE_OVER", "program");
    char path[] = "/tmp/memory_console_envXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // Runs env under the given request and returns what the command saw, sorted so that the order
    // in which entries are passed does not matter.
    const auto environment_of = [&](const command_request& request) {
        command_request dumping = request;
        // The full path lets the command be found whatever PATH the request sets.
        dumping.line = "/usr/bin/env > " + std::string(path);
        MemoryConsole c;
        EXPECT_EQ(c.run_shell(dumping), 0);
        std::vector<std::string> lines;
        FILE* f = std::fopen(path, "r");
        char line[4096];
        while (f && std::fgets(line, sizeof line, f)) {
            std::string entry = line;
            // fgets keeps the line feed, which is not part of the entry.
            entry.pop_back();
            // The shell adds its own: the working directory, and dash's SHLVL.
            if (entry.rfind("PWD=", 0) != 0 && entry.rfind("SHLVL=", 0) != 0 &&
                entry.rfind("_=", 0) != 0 && entry.rfind("OLDPWD=", 0) != 0)
                lines.push_back(entry);
        }
        if (f) std::fclose(f);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const std::vector<std::string> over =
        environment_of({"", {"MEMORY_CONSOLE_OVER=request", "MEMORY_CONSOLE_NEW=x"}});
    EXPECT_NE(std::find(over.begin(), over.end(), "MEMORY_CONSOLE_KEPT=program"), over.end());
    EXPECT_NE(std::find(over.begin(), over.end(), "MEMORY_CONSOLE_OVER=request"), over.end());
    EXPECT_NE(std::find(over.begin(), over.end(), "MEMORY_CONSOLE_NEW=x"), over.end());
    EXPECT_EQ(std::find(over.begin(), over.end(), "MEMORY_CONSOLE_OVER=program"), over.end());
    // The override reached only the child: this process still has its own value, and the new name
    // never appears in it.
    EXPECT_STREQ(getenv("MEMORY_CONSOLE_OVER"), "program");
    EXPECT_EQ(getenv("MEMORY_CONSOLE_NEW"), nullptr);

    // The third field asks for a replaced environment. The exact comparison then shows that not
    // even the variable kept in the first request gets through.
    const std::vector<std::string> replaced =
        environment_of({"", {"A=1", "PATH=/usr/bin:/bin"}, true});
    EXPECT_EQ(replaced, (std::vector<std::string>{"A=1", "PATH=/usr/bin:/bin"}));
    std::remove(path);
}

}  // namespace
