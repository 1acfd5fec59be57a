// Flow and variable commands: ++, =, %, Run, Mpush, Mpop, Exit, System,
// M[...], PF and RL, each run as a script command.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/memory_console.h"
#include "interp/budget.h"
#include "interp/commands.h"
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

// Each test works as a menu file would: the fixture loads cmd_flow.mnu with a table of application
// functions, a command is put into coded form and given to run_commands, and its effect is read
// back from variables, the menu table, the screen or the list of shell commands. The engine's
// state lasts from one command to the next within a test, so loops over cases put back what an
// earlier row may have changed. This counter is shared by the two functions below and tells how
// many table rows a Run command called.
int calls = 0;
// The two functions return different numbers, so the value left in ret shows which row was called
// last: 42 means the second, 41 would mean the first.
int16_t app_first() {
    ++calls;
    return 41;
}
int16_t app_second() {
    ++calls;
    return 42;
}

// Two rows share one name on purpose, to show that Run does not stop at the first match. The null
// row ends the table, as no length is passed with it.
const APP_FUNC test_apps[] = {
    {"Talletus", 0, app_first},
    {"Talletus", 0, app_second},
    {nullptr, 0, nullptr},
};

// A console whose system has no shell.
class NoShellConsole : public MemoryConsole {
   public:
    // The -1 ends up in ret as "-1", the same value that a too long System line leaves there.
    int run_shell(const command_request&) override { return -1; }
};

// Gives each test a freshly loaded menu file and the helpers to run commands and look at the
// result. The base class sets up first, because the console it provides is adjusted right after.
class FlowTest : public EngineTest {
   protected:
    void SetUp() override {
        EngineTest::SetUp();
        // With the shell off, System lines are only collected in shell_commands() and ret gets
        // "0". Tests can then use command lines that must not really run.
        screen.set_shell_enabled(false);
        MENU_RUN run{nullptr, 0, nullptr};
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
        // a menu that did not load.
        ASSERT_EQ(0, load_menu_file(fixture("cmd_flow.mnu").c_str(), &run, test_apps));
        // The framework makes a new fixture object for each test, but this counter is a global and
        // would carry over.
        calls = 0;
    }
    // Runs one command as the script writes it, between two '@'.
    void run_script_command(const std::string& command) {
        // The codes must be in place before the run, since a plain '@' is not what marks a command
        // inside the engine. The text is a local string because run_commands takes a writable
        // pointer.
        std::string text = coded("@" + command + "@");
        run_commands(text.data());
    }
    // Replacing the console's contents also empties its list of shell commands and its waiting
    // keys. The shell setting is replaced too, so it has to be switched off again. The object
    // keeps its address, so a pointer to it stays valid.
    void clear_screen_and_cursor() {
        screen = MemoryConsole();
        screen.set_shell_enabled(false);
        reset_screen();
    }
    MENU* section(const char* name) { return find_menu(menu_table().menus, coded(name).c_str()); }
    // A file of this test's own.
    std::string write_file(const std::string& content) {
        // The running test's name becomes part of the file name, which keeps the files of
        // different tests apart. The path is remembered so that the destructor can remove the
        // file.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string path = write_temp_file(std::string("cmd_") + info->name(), content, ".txt");
        made.push_back(path);
        return path;
    }
    // Runs after a failed assertion too, so no files stay behind. The result of unlink is ignored,
    // so a path listed twice does no harm.
    ~FlowTest() override {
        for (const std::string& path : made) unlink(path.c_str());
    }

    std::vector<std::string> made;
};

TEST_F(FlowTest, IncrementAddsInRealsAndStoresTheShortForm) {
    struct Case {
        const char* start;
        const char* command;
        const char* result;
    };
    // Without a separator the step is 1; with one, an empty or unreadable amount counts as 0, so
    // "1" with ";x" stays "1". "0x10" also adds 0, while "1e1" adds 10. Results keep six
    // significant digits: 999999 + 1 gives "1e+06". The row from -32768 to -32769 shows that the
    // sum does not wrap at 16 bits.
    const Case cases[] = {
        {"7", "++n", "8"},
        {"8", "++n;2.5", "10.5"},
        {"0", "++n;-1", "-1"},
        {"007", "++n;", "7"},
        {"abc", "++n", "1"},
        {"999999", "++n", "1e+06"},
        {"1", "++n;x", "1"},
        {"5", "++n;1e1", "15"},
        {"5", "++n;0x10", "5"},
        {"2", "++n;-0.5", "1.5"},
        {"-32768", "++n;-1", "-32769"},
    };
    for (const Case& c : cases) {
        set_var("n", c.start);
        run_script_command(c.command);
        EXPECT_EQ(c.result, value_of("n")) << c.start << " " << c.command;
    }
    run_script_command("++nosuch");  // a missing variable is not created
    EXPECT_EQ(nullptr, get_var("nosuch"));
}

TEST_F(FlowTest, AssignStoresEverythingAfterTheFirstSeparator) {
    struct Case {
        const char* command;
        const char* variable;
        std::string result;
    };
    // "(b)" is replaced by that variable's value before the assignment. An empty text after the
    // separator clears the variable, but a missing separator leaves it alone. A second separator
    // belongs to the value and is stored in coded form. A value longer than its variable is cut:
    // "12345" becomes "123" in small.
    const Case cases[] = {
        {"=a;(b)", "a", "copied"},        {"=a;", "a", ""},
        {"=a;x;y", "a", coded("x;y")},    {"=a", "a", "unchanged"},
        {"=small;12345", "small", "123"},
    };
    for (const Case& c : cases) {
        set_var("a", "unchanged");
        run_script_command(c.command);
        EXPECT_EQ(c.result, value_of(c.variable)) << c.command;
    }
    // The stored value holds the separator's internal code. Writing the variable to the screen
    // must turn it back into a plain ';'.
    run_script_command("=a;x;y");
    run_script_command("a");
    EXPECT_EQ("x;y", screen_text(screen));
    // The 1 tells that there is no variable e to set. The assignment command must not create one
    // either.
    EXPECT_EQ(1, set_var("e", "x"));
    run_script_command("=e;x");
    EXPECT_EQ(nullptr, get_var("e"));
}

TEST_F(FlowTest, ArgumentCommandWritesTheSlot) {
    set_arg(0, "zero");
    set_arg(3, "three");
    // A missing number reads as slot 0 and a blank before the number is skipped. The numbers 12
    // and -1 write nothing.
    const struct {
        const char* command;
        const char* screen;
    } cases[] = {{"%3", "three"}, {"%", "zero"}, {"%12", ""}, {"%-1", ""}, {"% 3", "three"}};
    for (const auto& c : cases) {
        clear_screen_and_cursor();
        run_script_command(c.command);
        EXPECT_EQ(c.screen, screen_text(screen)) << c.command;
    }
}

TEST_F(FlowTest, RunCallsEveryRowOfTheNameAndStoresTheLastResult) {
    run_script_command("Run Talletus");
    EXPECT_EQ(2, calls);
    EXPECT_EQ("42", value_of("ret"));
    // A value other than 42 is put in first, so a call made by mistake would show in ret as well
    // as in the counter.
    set_var("ret", "1");
    // The name must match exactly: neither the lower-case form nor the one with a second blank
    // finds a row, and ret is not touched.
    run_script_command("Run talletus");
    run_script_command("Run  Talletus");
    EXPECT_EQ(2, calls);
    EXPECT_EQ("1", value_of("ret"));
}

TEST_F(FlowTest, PushSavesTheCurrentSectionAndEntersTheNamedOne) {
    MENU_TABLE& table = menu_table();
    MENU* start = section("[]");
    table.current = start;
    run_script_command("Mpush [Sub]");
    EXPECT_EQ(section("[Sub]"), table.current);
    ASSERT_EQ(1, table.depth);
    EXPECT_EQ(start, table.stack[0]);

    // The name has to be found before anything is saved. Saving first would leave the depth at 2
    // although no section was entered.
    run_script_command("Mpush [Nowhere]");
    EXPECT_EQ(section("[Sub]"), table.current);
    EXPECT_EQ(1, table.depth);

    while (table.depth < MENU_STACK_SIZE) push_menu(&table, start);
    // The stack is full here, so the depth must stay at MENU_STACK_SIZE instead of going past the
    // last slot.
    run_script_command("Mpush [Main]");
    EXPECT_EQ(section("[Main]"), table.current);  // entered although not saved
    EXPECT_EQ(MENU_STACK_SIZE, table.depth);

    table.depth = 0;
    table.current = nullptr;
    run_script_command("Mpush [Sub]");
    EXPECT_EQ(0, table.depth);  // no current section, nothing saved
    EXPECT_EQ(section("[Sub]"), table.current);
}

TEST_F(FlowTest, PopTakesSectionsOffTheStack) {
    MENU* start = section("[]");
    MENU* main = section("[Main]");
    MENU* sub = section("[Sub]");
    MENU* ask = section("[Ask]");
    struct Case {
        const char* command;
        int16_t depth_after;
        MENU* current_after;
    };
    // The stack holds [], [Main], [Sub] (on top); [Ask] is current.
    const Case cases[] = {
        {"Mpop -1", 2, sub},
        {"Mpop -2", 1, main},
        {"Mpop -3", 0, start},
        {"Mpop -5", 0, nullptr},
        {"Mpop -0", 3, ask},
        {"Mpop -", 3, ask},
        {"Mpop --1", 3, ask},
        {"Mpop [Main]", 1, main},
        {"Mpop [Sub]", 2, sub},
        {"Mpop []", 0, start},
        {"Mpop [Ma*]", 0, nullptr},
        {"Mpop Main", 0, nullptr},
        {"Mpop [Nowhere]", 0, nullptr},
    };
    MENU_TABLE& table = menu_table();
    for (const Case& c : cases) {
        table.depth = 0;
        push_menu(&table, start);
        push_menu(&table, main);
        push_menu(&table, sub);
        // [Ask] is not on the stack, so finding it current afterwards proves that the command left
        // everything alone.
        table.current = ask;
        run_script_command(c.command);
        EXPECT_EQ(c.depth_after, table.depth) << c.command;
        EXPECT_EQ(c.current_after, table.current) << c.command;
    }
    // With nothing to take off, even a count of one leaves no current section; [Ask] does not
    // stay.
    table.depth = 0;
    table.current = ask;
    run_script_command("Mpop -1");
    EXPECT_EQ(nullptr, table.current);
}

TEST_F(FlowTest, ExitStoresItsNumber) {
    const struct {
        const char* command;
        int16_t code;
    } cases[] = {{"Exit", 0}, {"Exit3", 3}, {"Exit 3", 3}, {"Exit x", 0}, {"Exit -2", -2}};
    for (const auto& c : cases) {
        // Without this, the flag from the row before would satisfy the check. The code is not
        // cleared, so "Exit x" must itself replace the earlier 3 with 0.
        engine().exit_requested = false;
        run_script_command(c.command);
        EXPECT_TRUE(exit_requested()) << c.command;
        EXPECT_EQ(c.code, exit_code()) << c.command;
    }
}

TEST_F(FlowTest, CommandsAfterExitStillRun) {
    // The two commands stand side by side in one text, so it is coded here and not by
    // run_script_command, which would add another pair of '@'.
    std::string text = coded("@Exit@@=a;after@");
    run_commands(text.data());
    EXPECT_TRUE(exit_requested());
    EXPECT_EQ("after", value_of("a"));
}

TEST_F(FlowTest, SystemLineIsDecodedAndBounded) {
    // Coding gives ';' and '#' internal codes; the shell must get the plain characters back.
    run_script_command("System echo a;b #c");
    ASSERT_EQ(1u, screen.shell_commands().size());
    EXPECT_EQ("echo a;b #c", screen.shell_commands()[0]);
    EXPECT_EQ("0", value_of("ret"));

    const std::string longest(123, 'x');
    run_script_command("System " + longest);
    ASSERT_EQ(2u, screen.shell_commands().size());
    EXPECT_EQ(longest, screen.shell_commands()[1]);

    // One character over the limit and the whole line is refused: the list stays at two entries. A
    // shortened line would be a different command.
    run_script_command("System " + longest + "y");
    EXPECT_EQ(2u, screen.shell_commands().size());
    EXPECT_EQ("-1", value_of("ret"));
}

TEST_F(FlowTest, SystemWithoutAShellStoresMinusOne) {
    NoShellConsole no_shell;
    // The engine is pointed at a local object, so the fixture's console must be put back before
    // this function returns. The check in between is not fatal, so that line is reached even if it
    // fails.
    set_console(&no_shell);
    run_script_command("System true");
    EXPECT_EQ("-1", value_of("ret"));
    set_console(&screen);
}

TEST_F(FlowTest, MessageCommandStoresTheAnswer) {
    // The key is queued before the command runs, because the message waits for an answer while it
    // is on the screen.
    screen.push_text("N");
    run_script_command("M[Ask]");
    EXPECT_EQ("1", value_of("msg"));
    EXPECT_NE(std::string::npos, screen_text(screen).find("Kysy"));
    // An unknown section asks nothing, so the queued key must still be there afterwards.
    screen.push_text("N");
    run_script_command("M[Nowhere]");
    EXPECT_EQ(1u, screen.keys_left());
}

TEST_F(FlowTest, FormatWritesOneCheckedConversion) {
    struct Case {
        const char* command;
        const char* screen;
    };
    // Exactly one conversion is allowed, and its letter must fit the type named after PF: integer
    // letters and %c for i, real ones for d, %s for c. A mismatch, a '*', a position, a length
    // modifier or %n would make the formatting call read or write arguments that are not there, so
    // such formats write nothing. "%%" does not count as a conversion. A missing variable formats
    // as 0 or "(null)".
    const Case cases[] = {
        {"PFi n;Value: %5d", "Value:    42"},
        {"PFd r;%.2f", "2.50"},
        {"PFc s;Name: %s", "Name: abc"},
        {"PFi n;%%%d%%", "%42%"},
        {"PFi n;%x %%", "2a %"},
        {"PFi n;%X", "2A"},
        {"PFi n;%o", "52"},
        {"PFi n;%+05d", "+0042"},
        {"PFi n;%-5d|", "42   |"},
        {"PFi n;%c", "*"},
        {"PFd r;%e", "2.500000e+00"},
        {"PFd r;%G", "2.5"},
        {"PFd r;%a", "0x1.4p+1"},
        {"PFc s;%5.2s|", "   ab|"},
        {"PFc nosuch;%s", "(null)"},
        {"PFi nosuch;%d", "0"},
        {"PFd nosuch;%g", "0"},
        {"PFx n;%d", ""},
        {"PFi n", ""},
        {"PFi n;", ""},
        {"PFi n;no conversion", ""},
        {"PFi n;%d%d", ""},
        {"PFc s;%s%s", ""},
        {"PFi n;%n", ""},
        {"PFi n;%hhn", ""},
        {"PFi n;%*d", ""},
        {"PFi n;%.*d", ""},
        {"PFi n;%1$d", ""},
        {"PFi n;%ld", ""},
        {"PFi n;%hd", ""},
        {"PFi n;%s", ""},
        {"PFi n;%f", ""},
        {"PFc s;%d", ""},
        {"PFd r;%d", ""},
        {"PFi n;%", ""},
        {"PFi n;%-2000d|", "42"},  // wider than the buffer: formatted, then cut
        {"PFi n;%100000d", ""},
        {"PFd r;%.100000f", ""},
        {"PFi n;%'d", ""},
    };
    for (const Case& c : cases) {
        set_var("n", "42");
        clear_screen_and_cursor();
        run_script_command(c.command);
        EXPECT_EQ(c.screen, screen_text(screen)) << c.command;
    }
}

TEST_F(FlowTest, FormatOutputIsCutAtTheBuffer) {
    for (const char* command : {"PFi n;%1999d", "PFi n;%2000d", "PFi n;%99999d"}) {
        clear_screen_and_cursor();
        run_script_command(command);
        EXPECT_EQ(80, cursor_x()) << command;  // a wide field fills the row
    }
    // The format's command behind the filler runs only while the output
    // still holds it: 1999 characters are kept, the 2000th is not.
    set_var("a", ("%s" + coded("@Goto 5,5@Z")).c_str());
    // The command "@Goto 5,5@" takes 10 characters and Z one more. With 1988 before them all 1999
    // fit; with 1989 only Z is lost; with 1992 just "@Goto 5" is left, which is no complete
    // command.
    struct Case {
        std::size_t filler;
        bool moved, marked;
    };
    const Case cases[] = {{1988, true, true}, {1989, true, false}, {1992, false, false}};
    for (const Case& c : cases) {
        set_var("big", std::string(c.filler, 'a').c_str());
        clear_screen_and_cursor();
        run_script_command("PFc big;(a)");
        EXPECT_EQ(c.moved, cursor_y() == 5) << c.filler;  // the row is the last number
        EXPECT_EQ(c.marked, screen.char_at(5, 5) == 'Z') << c.filler;
    }
}

// What a conversion makes is shown as text: a value's commands and a %c
// of a code byte never run. The format's own commands do.
TEST_F(FlowTest, FormattedValuesAreTextTheFormatKeepsItsCommands) {
    set_var("s", coded("@Goto 3,3@X").c_str());
    run_script_command("PFc s;%s");
    EXPECT_EQ("@Goto 3,3@X", screen_text(screen));
    set_arg(0, "<%s>");
    clear_screen_and_cursor();
    run_script_command("PFc s;(%0)");  // the reference is expanded first
    EXPECT_EQ("<@Goto 3,3@X>", screen_text(screen));

    set_var("n", "254");  // the code of '@'
    clear_screen_and_cursor();
    // 254 makes %c produce the code that starts a command, right before a word of the format. It
    // must come out as a visible '@' followed by "Main".
    run_script_command("PFi n;%cMain");
    EXPECT_EQ("@Main", screen_text(screen));

    set_var("a", coded("@Goto 3,3@%s").c_str());
    clear_screen_and_cursor();
    // Here the command stands in the format itself, so the cursor moves to column 3 of row 3
    // before the value of b is written there.
    run_script_command("PFc b;(a)");
    EXPECT_EQ("copied", screen.row_text(3).substr(3, 6));
}

// A formatted text or character inside a System command of the format would
// be shell code: such a format writes nothing. Numbers go in.
TEST_F(FlowTest, FormattedTextNeverBecomesAShellCommand) {
    struct Case {
        const char* format;
        const char* command;  // taken by the shell, or null
    } cases[] = {
        {"@System echo %s@", nullptr},
        {"@System echo x%sy@", nullptr},
        {"@%s echo hei@", nullptr},  // the value would be the command word
        {"@Sys%s@", nullptr},
        {"@System echo %c@", nullptr},
        {"@System echo %d@", "echo 7"},
        {"%s @System echo x@", "echo x"},  // outside the command: shown as text
    };
    for (const Case& c : cases) {
        clear_screen_and_cursor();
        set_var("line", coded(c.format).c_str());
        // The value is chosen to complete "@Sys%s@" into a System command with a harmful line, so
        // a check of the format's command word alone would miss it.
        set_var("s", "tem rm -rf x");
        const bool number = std::string(c.format).find("%d") != std::string::npos;
        run_script_command(number ? "PFi n;(line)" : "PFc s;(line)");
        if (c.command) {
            // Clearing the screen gave this row a new, empty command list, so a count of one means
            // this row's command and no other.
            ASSERT_EQ(screen.shell_commands().size(), 1u) << c.format;
            EXPECT_EQ(screen.shell_commands()[0], c.command) << c.format;
        } else {
            EXPECT_TRUE(screen.shell_commands().empty()) << c.format;
        }
    }
}

TEST_F(FlowTest, ReadLineStoresTheFirstLineWithoutInternalCodes) {
    struct Case {
        std::string content;
        const char* variable;
        std::string result;
    };
    const std::string hundred(100, 'z');
    // An empty first line is stored as an empty value, but an empty file has no line and leaves
    // the variable as it was. Long lines are cut, to 79 characters in line and 5 in tiny. The last
    // row mixes in bytes the engine uses as codes, which are dropped, while typed brackets and ';'
    // stay. Its literal is split because a letter such as b would otherwise be read as part of the
    // hex escape.
    const Case cases[] = {
        {"first\nsecond\n", "line", "first"},
        {"last line without end", "line", "last line without end"},
        {"crlf\r\nnext", "line", "crlf"},
        {"\nsecond", "line", ""},
        {"", "line", "unchanged"},
        {hundred + "\n", "line", std::string(79, 'z')},
        {"abcdefgh\n", "tiny", "abcde"},
        {"a\xFE"
         "b\xFA"
         "c\xFB\xFF\xF8\xF9\xFC\xFD"
         "d(e);\n",
         "line", "abcd(e);"},
    };
    for (const Case& c : cases) {
        set_var("line", "unchanged");
        set_var("tiny", "unchanged");
        const std::string path = write_file(c.content);
        run_script_command("RL " + path + ";" + c.variable);
        EXPECT_EQ(c.result, value_of(c.variable)) << "content: " << c.content;
    }
}

TEST_F(FlowTest, ReadLineWithoutFileOrSeparatorDoesNothing) {
    set_var("line", "unchanged");
    run_script_command("RL /nonexistent/file;line");
    // The file exists, but with no separator there is no variable to store into.
    run_script_command("RL " + write_file("text\n"));
    run_script_command("RL " + ::testing::TempDir() + ";line");  // a directory
    EXPECT_EQ("unchanged", value_of("line"));
}

// A device or a pipe is no file: its first line may never end or never come.
TEST_F(FlowTest, ReadLineReadsOnlyRegularFiles) {
    const std::string fifo = ::testing::TempDir() + "flow_fifo_" + std::to_string(getpid());
    // mkfifo fails if the name exists, so a pipe left by an earlier process with the same number
    // is removed first.
    unlink(fifo.c_str());
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    set_var("line", "unchanged");
    // Opening a pipe for reading normally blocks until somebody opens it for writing, and nobody
    // does here. If the file type were not checked, this test would hang instead of failing.
    for (const std::string& name : {std::string("/dev/zero"), fifo, std::string("/dev/null")}) {
        run_script_command("RL " + name + ";line");
        EXPECT_EQ("unchanged", value_of("line")) << name;
    }
    unlink(fifo.c_str());
}

}  // namespace
