// A menu shell's System commands in-process, on the memory console, which
// runs them for real: the status in cmdstatus, the environment a command
// gets, and the audit log's records of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "console/audit_log.h"
#include "interp/commands.h"
#include "interp/engine.h"
#include "test_support.h"

namespace {

class MenuShellTest : public EngineTest {
   protected:
    void TearDown() override {
        engine().settings.restricted = false;
        close_audit();
        EngineTest::TearDown();
    }
    void run_text(const std::string& script_text) {
        std::string text = coded(script_text);
        run_commands(text.data());
    }
    // The lines a command wrote to its file, sorted; the shell's own PWD
    // left out.
    static std::vector<std::string> lines_of(const std::string& path) {
        std::vector<std::string> lines;
        std::istringstream in(read_file(path));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("PWD=", 0) != 0) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

// ret says only whether the shell ran; a declared cmdstatus gets the
// command's own status, -1 for a line that did not run.
TEST_F(MenuShellTest, CmdstatusHoldsTheExitStatusOfEveryCommand) {
    load_text("[cmdstatus]=|6\n[ret]=|6\n[v]=x|9\n[]\nA|A|\n");
    const struct {
        const char* command;
        const char* cmdstatus;
        const char* ret;
    } cases[] = {
        {"@System true@", "0", "0"},
        {"@System exit 3@", "3", "0"},
        {"@System exit 255@", "255", "0"},
        {"@System kill -TERM $$@", "143", "0"},
        {"@System no-such-program-here 2>/dev/null@", "127", "0"},
        {"@System (v) -l@", "-1", "-1"},  // refused: a value as the command's name
        {"@System exit 4@@System true@", "0", "0"},
    };
    for (const auto& c : cases) {
        run_text(c.command);
        EXPECT_EQ(value_of("cmdstatus"), c.cmdstatus) << c.command;
        EXPECT_EQ(value_of("ret"), c.ret) << c.command;
    }
}

// A dry run tells the line on standard error, a terminal as often as not:
// a value's control bytes do not reach it raw.
TEST_F(MenuShellTest, ADryRunTellsAValuesControlBytesAsQuestionMarks) {
    load_text("[v]=a\\0x1b[2J\\0x0dz\\0x7f\\tc|20\n[]\nA|A|\n");
    engine().settings.dry_run = true;
    testing::internal::CaptureStderr();
    run_text("@System echo (v)@");
    const std::string told = testing::internal::GetCapturedStderr();
    engine().settings.dry_run = false;
    EXPECT_EQ(told, "valikko: would run: echo a?[2J?z?\tc\n");
    EXPECT_TRUE(screen.shell_requests().empty());
}

TEST_F(MenuShellTest, WithoutTheDeclarationNothingChanges) {
    load_text("[ret]=|6\n[]\nA|A|\n");
    run_text("@System exit 3@");
    EXPECT_EQ(value_of("cmdstatus"), "<none>");
    EXPECT_EQ(value_of("ret"), "0");
}

// A menu shell's command gets the fixed list and the caller's names and
// locale, its values, and what the line sets for itself; nothing else of
// the caller's, whose own environment stays as it was.
TEST_F(MenuShellTest, ARestrictedCommandGetsTheFixedEnvironment) {
    const std::string out = write_temp_file("menu_shell_env", "", ".txt");
    const struct {
        const char* name;
        const char* value;
    } caller[] = {
        {"LD_PRELOAD", "libc.so.6"}, {"BASH_ENV", "/nowhere/rc"}, {"ENV", "/nowhere/rc"},
        {"LESSOPEN", "|/nowhere/open %s"}, {"PAGER", "/bin/sh"}, {"EDITOR", "vi"},
        {"PATH", "/nowhere:/usr/bin:/bin"}, {"SHELL", "/bin/bash"}, {"HOME", "/home/op"},
        {"USER", "op"}, {"LOGNAME", "op"}, {"TERM", "xterm"}, {"LANG", "C.UTF-8"},
        {"LC_TIME", "C"}, {"TZ", "UTC"}, {"MENU_SHELL_TEST", "caller"},
    };
    std::deque<scoped_env> callers;  // as they were, once the test ends
    for (const auto& c : caller) callers.emplace_back(c.name, c.value);
    load_text("[v]=a b|9\n[]\nA|A|\n");
    engine().settings.restricted = true;
    run_text("@System : (v); EDITOR=rnano /usr/bin/env > " + out + "@");
    std::vector<std::string> expected = {
        "EDITOR=rnano",  // the line's own, for this command
        "HOME=/home/op",
        "LANG=C.UTF-8",
        "LC_TIME=C",
        "LESSSECURE=1",
        "LOGNAME=op",
        "MANPAGER=less",
        "PAGER=less",
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "SHELL=/bin/false",
        "SYSTEMD_PAGERSECURE=1",
        "TERM=xterm",
        "TZ=UTC",
        "USER=op",
        "VALIKKO_VALUE_1=a b",
        "VISUAL=/bin/false",
    };
    EXPECT_EQ(lines_of(out), expected);
    EXPECT_STREQ(std::getenv("LD_PRELOAD"), "libc.so.6") << "the program's own is kept";
    EXPECT_EQ(std::getenv("VALIKKO_VALUE_1"), nullptr);
    ASSERT_EQ(screen.shell_requests().size(), 1u);
    EXPECT_TRUE(screen.shell_requests()[0].replace_environment);

    // Outside a menu shell the command gets the caller's, with the values.
    engine().settings.restricted = false;
    run_text("@System : (v); /usr/bin/env > " + out + "@");
    const std::vector<std::string> inherited = lines_of(out);
    for (const char* entry : {"LD_PRELOAD=libc.so.6", "MENU_SHELL_TEST=caller",
                              "VALIKKO_VALUE_1=a b"})
        EXPECT_NE(std::find(inherited.begin(), inherited.end(), entry), inherited.end()) << entry;
    std::remove(out.c_str());
}

// The command and refused records: the line as the script wrote it, the
// values in UTF-8, the status.
TEST_F(MenuShellTest, CommandsAreRecorded) {
    const std::string log = write_temp_file("menu_shell_log", "", ".jsonl");
    ASSERT_TRUE(open_audit_file(log.c_str()));
    load_text("[v]=\x84\"\\\\|9\n[]\nA|A|\n");
    run_text("@System : (v); exit 3@");
    run_text("@System kill -TERM $$@");
    run_text("@System (v)@");
    close_audit();
    std::istringstream in(read_file(log));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << read_file(log);
    EXPECT_NE(lines[0].find(R"j("event":"command")j"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(R"j("line":": (v); exit 3","values":["ä\"\\"],"status":3})j"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(R"j("line":"kill -TERM $$","values":[],"status":143})j"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find(R"j("event":"refused")j"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find(R"j("what":"system_line","text":"(v)"})j"), std::string::npos)
        << lines[2];
    std::remove(log.c_str());
}

// A menu shell whose record cannot be written ends rather than go on
// unrecorded; another run goes on.
TEST_F(MenuShellTest, AnUnwritableRecordEndsAMenuShell) {
    ASSERT_TRUE(open_audit_file("/dev/full"));
    load_text("[]\nA|A|\n");
    std::string text = coded("@System true@");
    EXPECT_NO_THROW(run_commands(text.data()));
    engine().settings.restricted = true;
    try {
        run_commands(text.data());
        ADD_FAILURE() << "no audit_unwritable";
    } catch (const audit_unwritable& failed) {
        EXPECT_EQ(failed.error, ENOSPC);
    }
}

}  // namespace
