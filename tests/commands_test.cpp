// The command interpreter: text and commands, the in-place cut, the command
// table with its fallback to a section name, and the bounded cases.
#include "interp/commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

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

class CommandsTest : public EngineTest {
   protected:
    void SetUp() override {
        EngineTest::SetUp();
        MENU_RUN run{nullptr, 0, nullptr};
        ASSERT_EQ(0, load_menu_file(fixture("cmd_basic.mnu").c_str(), &run, nullptr));
    }
    // Runs a script text (script characters) and checks it is whole after.
    int16_t run_text(const std::string& script_text) {
        std::string text = coded(script_text);
        const std::string before = text;
        int16_t result = run_commands(text.data());
        EXPECT_EQ(before, text) << "text not restored: " << script_text;
        return result;
    }
};

TEST_F(CommandsTest, TextAndCommandsAreWrittenInOrder) {
    struct Case {
        const char* text;
        int16_t result;
        const char* screen;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"plain text", 0, "plain text"},
        {"Hello @Clear@World", 0, "World"},
        {"@Goto 5,5@", 1, ""},
        {"@Goto 5,5@ ", 0, ""},
        {"abc@Goto 1,1", 0, "abc"},
        {"a@baud@b", 0, "a9600b"},
        {"@baud@", 1, "9600"},
        {"(baud)@baud@", 1, "(baud)9600"},  // text outside commands is not expanded
        {"@[Help]@ @Help@", 1, "Apua Apua"},
        {"@(c)@after", 0, "after"},  // the command word may come from a variable
        {"@Run@", 1, "Run section"},
        {"@ Clear@", 1, "Blank clear"},
        {"x@Clear @y", 0, "xy"},
        {"@@", 1, "Start"},
        {"@nosuch@z", 0, "z"},
        {"@x@", 1, "(x)"},
        {"@(x)@done", 0, "done"},  // a self-referring value ends
        {"@Kello@@Clear@", 1, ""},
    };
    for (const Case& c : cases) {
        reset_screen();
        screen = MemoryConsole();
        EXPECT_EQ(c.result, run_text(c.text)) << c.text;
        EXPECT_EQ(c.screen, screen_text(screen)) << c.text;
    }
}

TEST_F(CommandsTest, ClearRunsOnlyForTheBareWord) {
    const struct {
        const char* text;
        int clears;
    } cases[] = {{"@Clear@", 1}, {"@ Clear@", 0}, {"@Clear @", 0}, {"@clear@", 0}, {"@(c)@", 1}};
    for (const auto& c : cases) {
        screen = MemoryConsole();
        run_text(c.text);
        EXPECT_EQ(c.clears, screen.clear_count()) << c.text;
    }
}

TEST_F(CommandsTest, UnclosedCommandRunsToTheEnd) {
    run_text("abc@Goto 1,2");
    EXPECT_EQ(1, cursor_x());
    EXPECT_EQ(2, cursor_y());
}

TEST_F(CommandsTest, HandlerTextIsWrittenWithScriptCharacters) {
    set_arg(0, coded("a;b(c)").c_str());
    run_text("@%0@");
    EXPECT_EQ("a;b(c)", screen_text(screen));
}

TEST_F(CommandsTest, RunCommandReportsWhetherAnythingRan) {
    struct Case {
        const char* command;
        int16_t result;
    };
    const Case cases[] = {
        {"Goto 1,1", 0}, {"[Help]", 0}, {"Help", 0}, {"baud", 0},
        {"nosuch", 1},   {"Run", 0},    {"Runx", 1}, {"[nosuch]", 0},  // row 3 ran, found nothing
    };
    for (const Case& c : cases) {
        std::string command = coded(c.command);
        EXPECT_EQ(c.result, run_command(command.data())) << c.command;
    }
}

TEST_F(CommandsTest, SectionShowingItselfSeesItsTextCutAtTheRunningCommand) {
    EXPECT_EQ(1, run_text("@[A]@"));
    EXPECT_EQ("xxy", screen_text(screen));
    screen = MemoryConsole();
    reset_screen();
    run_text("@[B]@");
    EXPECT_EQ("xx", screen_text(screen));
}

// A value formatted with %s is text: a value that formats itself twice
// (once nested without end) shows its commands and runs none of them.
TEST_F(CommandsTest, FormatOfAValueThatFormatsItselfDoesNotNest) {
    run_text("@PFc p;%s@");
    EXPECT_EQ("0", value_of("n"));
    EXPECT_EQ("@++n@@PFc p;%s@@PFc p;%s@", screen_text(screen));
}

TEST_F(CommandsTest, CutTextIsRestoredWhenInputEndsInsideACommand) {
    // M[...] waits for a key; with none left the run unwinds through it.
    std::string text = coded("a@=log;x@b@M[Ask]@c@=log;y@");
    const std::string before = text;
    EXPECT_THROW(run_commands(text.data()), input_ended);
    EXPECT_EQ(before, text);
    EXPECT_EQ("x", value_of("log"));
}

// --- System command lines -------------------------------------------------

class SystemLineTest : public CommandsTest {
   protected:
    void SetUp() override {
        CommandsTest::SetUp();
        marker = ::testing::TempDir() + "cmd_marker_" + std::to_string(getpid());
        unlink(marker.c_str());
    }
    void TearDown() override {
        unlink(marker.c_str());
        CommandsTest::TearDown();
    }
    bool marker_exists() const { return access(marker.c_str(), F_OK) == 0; }

    std::string marker;
};

// Whatever the script puts around a reference, the value arrives as text,
// never as shell code.
TEST_F(SystemLineTest, ValueWithShellSyntaxArrivesAsText) {
    // Short relative names keep the lines within the shell line limit.
    scratch_directory dir("cmd_shell");
    const std::string out = "sysout";
    unlink("m");
    const std::string hostile = "; touch m ' \" $(touch m) `touch m` | > m \\";
    struct Case {
        const char* context;  // the script's text, with (v) where the value goes
        std::string expected;
    };
    const Case cases[] = {
        {"printf '[%s]' (v)", "[" + hostile + "]"},
        {"printf '[%s]' \"(v)\"", "[" + hostile + "]"},
        {"printf '[%s]' \"x (v) y\"", "[x " + hostile + " y]"},
        {"printf '[%s]' '(v)'", "[" + hostile + "]"},
        {"printf '[%s]' \"`printf %s (v)`\"", "[" + hostile + "]"},
        {"printf '[%s]' \"$\\(printf %s (v)\\)\"", "[" + hostile + "]"},
    };
    for (const Case& c : cases) {
        set_var("v", hostile.c_str());
        unlink(out.c_str());
        run_text(std::string("@System ") + c.context + " >" + out + "@");
        std::ifstream in(out);
        std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(c.expected, written) << c.context;
        EXPECT_NE(0, access("m", F_OK)) << c.context;
        EXPECT_EQ(0, get_var_int("ret")) << c.context;
    }
}

TEST_F(SystemLineTest, ValueWithANewlineInACommentRunsNothing) {
    set_var("v", ("x\ntouch " + marker).c_str());
    run_text("@System true #(v)@");
    EXPECT_FALSE(marker_exists());
}

TEST_F(SystemLineTest, LengthCountsTheValuesInPlace) {
    set_var("v", std::string(100, 'a').c_str());
    run_text("@System echo (v) (v)@");
    EXPECT_TRUE(screen.shell_commands().empty());
    EXPECT_EQ(-1, get_var_int("ret"));
    set_var("v", std::string(50, 'a').c_str());
    run_text("@System echo (v) (v) >/dev/null@");
    EXPECT_EQ(1u, screen.shell_commands().size());
    EXPECT_EQ(0, get_var_int("ret"));
}

TEST_F(SystemLineTest, ScriptTextReachesTheShellAsWritten) {
    run_text("@System true;touch " + marker + "@");
    ASSERT_EQ(1u, screen.shell_commands().size());
    EXPECT_EQ("true;touch " + marker, screen.shell_commands()[0]);
    EXPECT_TRUE(marker_exists());
}

TEST_F(SystemLineTest, CommandWordFromAValueRunsNoShell) {
    set_var("word", "System");
    run_text("@(word) touch " + marker + "@");
    EXPECT_TRUE(screen.shell_commands().empty());
    EXPECT_FALSE(marker_exists());
}

}  // namespace
