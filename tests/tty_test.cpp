// The terminal's owner on pipes and files: which signals it handles and how
// it ends on them and on failed writes, the commands it runs in process
// groups of their own, and what terminfo says of a few terminal types.
#include "console/terminal/tty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

#include "console/process.h"
#include "console/terminal/terminal_console.h"
#include "console/terminal/terminfo.h"
#include "terminal_pipes.h"

namespace {

std::string temp_path(const std::string& stem) {
    return ::testing::TempDir() + stem + "_" + std::to_string(getpid());
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// A process that exists and is no zombie (which no one may reap here).
bool process_lives(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::string::size_type end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

void (*disposition(int signal_number))(int) {
    struct sigaction action {};
    sigaction(signal_number, nullptr, &action);
    return action.sa_handler;
}

// Draws something and sends it, which takes the terminal over.
void start(TerminalConsole& console) {
    console.write("x", 1);
    console.flush();
}

void someone_elses_handler(int) {}

// A handler installed before the terminal is taken over keeps its signal;
// those of a fault are taken over all the same, so the terminal comes back.
TEST(Tty, HandlersInstalledBeforeKeepTheirSignalsButFaults) {
    signal(SIGALRM, someone_elses_handler);
    signal(SIGSEGV, someone_elses_handler);
    {
        TerminalOnPipes pipes;
        start(*pipes.console);
        EXPECT_EQ(disposition(SIGALRM), someone_elses_handler);
        EXPECT_NE(disposition(SIGSEGV), someone_elses_handler);
        pipes.console->restore();
    }
    EXPECT_EQ(disposition(SIGSEGV), someone_elses_handler);
    signal(SIGALRM, SIG_DFL);
    signal(SIGSEGV, SIG_DFL);
}

TEST(Tty, IgnoredSignalsStayIgnoredAndTheOthersComeBack) {
    signal(SIGUSR1, SIG_IGN);
    signal(SIGUSR2, SIG_DFL);
    {
        TerminalOnPipes pipes;
        start(*pipes.console);
        EXPECT_EQ(disposition(SIGUSR1), SIG_IGN);
        EXPECT_NE(disposition(SIGUSR2), SIG_DFL);
        EXPECT_NE(disposition(SIGRTMIN), SIG_DFL);
        EXPECT_NE(disposition(SIGRTMAX), SIG_DFL);
        pipes.console->restore();
    }
    EXPECT_EQ(disposition(SIGUSR1), SIG_IGN);
    EXPECT_EQ(disposition(SIGUSR2), SIG_DFL);
    EXPECT_EQ(disposition(SIGRTMIN), SIG_DFL);
    signal(SIGUSR1, SIG_DFL);
}

// The command's shell leads a process group of its own.
TEST(Tty, CommandsRunInAProcessGroupOfTheirOwn) {
    const std::string path = temp_path("group");
    const std::string line = "read -r a b c d e rest < /proc/$$/stat; echo $$ $e > " + path;
    ASSERT_EQ(run_shell_and_wait({line}).status, 0);
    const std::string ids = read_file(path);
    const std::string::size_type blank = ids.find(' ');
    ASSERT_NE(blank, std::string::npos) << ids;
    EXPECT_EQ(ids.substr(0, blank), ids.substr(blank + 1)) << "pid and process group";
    EXPECT_NE(ids.substr(blank + 1), std::to_string(getpgrp()));
    EXPECT_FALSE(shell_command_running());
    unlink(path.c_str());
}

// A caller may leave SIGCHLD ignored: the wait still sees the shell end,
// with its status, and the caller's setting comes back.
TEST(Tty, CommandsEndWithTheirStatusWhenChildSignalsAreIgnored) {
    signal(SIGCHLD, SIG_IGN);
    alarm(120);  // a wait that never ends fails here, not at the suite's limit
    const command_result result = run_shell_and_wait({"exit 3"});
    alarm(0);
    EXPECT_EQ(disposition(SIGCHLD), SIG_IGN);
    signal(SIGCHLD, SIG_DFL);
    EXPECT_EQ(result.status, 3);
}

TEST(Tty, OnlyATerminalCanBeUnsuitable) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(terminal_unsuitable(fds[1]), nullptr);
    close(fds[0]);
    close(fds[1]);
}

TEST(Terminfo, CapabilitiesOfKnownTypes) {
    const TerminalCapabilities xterm = read_terminal_capabilities("xterm", -1);
    if (!xterm.described) GTEST_SKIP() << "no terminfo reader or no xterm entry";
    EXPECT_TRUE(xterm.cursor_addressing);
    EXPECT_TRUE(xterm.back_colour_erase);
    const TerminalCapabilities screen = read_terminal_capabilities("screen", -1);
    EXPECT_TRUE(screen.described);
    EXPECT_TRUE(screen.cursor_addressing);
    EXPECT_FALSE(screen.back_colour_erase);
    const TerminalCapabilities dumb = read_terminal_capabilities("dumb", -1);
    EXPECT_TRUE(dumb.described);
    EXPECT_FALSE(dumb.cursor_addressing);
}

// Without an entry, or without a name, the terminal is taken for ECMA-48.
TEST(Terminfo, UnknownTypesAreEcma48) {
    for (const char* term : {"no-such-terminal-type", "", static_cast<const char*>(nullptr)}) {
        const TerminalCapabilities unknown = read_terminal_capabilities(term, -1);
        EXPECT_FALSE(unknown.described) << (term ? term : "(none)");
        EXPECT_TRUE(unknown.cursor_addressing);
        EXPECT_TRUE(unknown.back_colour_erase);
    }
}

// A signal that ends the program ends a running command first: its sleep is
// gone once the program has died of the signal. (A child process of the
// test's own, so that nothing waits on what the sleep inherits.)
TEST(Tty, EndingSignalEndsTheCommandFirst) {
    const std::string path = temp_path("sleeper");
    unlink(path.c_str());
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        TerminalOnPipes pipes;
        start(*pipes.console);
        alarm(1);
        pipes.console->run_shell({"echo $$ > " + path + "; exec sleep 30"});
        _exit(0);  // not reached: SIGALRM ends the program
    }
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << "status " << status;
    const std::string sleeper = read_file(path);
    ASSERT_FALSE(sleeper.empty());
    EXPECT_FALSE(process_lives(sleeper)) << "the command's sleep lives on";
    if (process_lives(sleeper)) kill(std::stoi(sleeper), SIGKILL);
    unlink(path.c_str());
}

// Sends a frame into a pipe whose reader has gone.
void write_into_closed_pipe(bool sigpipe_ignored) {
    signal(SIGPIPE, sigpipe_ignored ? SIG_IGN : SIG_DFL);
    int fds[2];
    if (pipe(fds) != 0) _exit(2);
    TerminalConsole console(-1, fds[1], TerminalTraits());
    close(fds[0]);
    start(console);
    _exit(0);
}

// Sends a frame into a file that may not grow.
void write_past_the_size_limit(const std::string& path, bool sigxfsz_ignored) {
    signal(SIGXFSZ, sigxfsz_ignored ? SIG_IGN : SIG_DFL);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || setrlimit(RLIMIT_FSIZE, &none) != 0) _exit(2);
    TerminalConsole console(-1, fd, TerminalTraits());
    start(console);
    _exit(0);
}

// A closed pipe ends the program as SIGPIPE does, whether the signal comes
// or, ignored, the write fails with EPIPE.
TEST(TtyDeathTest, ClosedPipeEndsTheProgramAsSigpipe) {
    for (bool ignored : {false, true})
        EXPECT_EXIT(write_into_closed_pipe(ignored), ::testing::KilledBySignal(SIGPIPE), "")
            << (ignored ? "SIGPIPE ignored" : "SIGPIPE default");
}

// A file at its size limit: SIGXFSZ, or EFBIG when the signal is ignored.
TEST(TtyDeathTest, FileAtItsLimitEndsTheProgramAsSigxfsz) {
    const std::string path = temp_path("limited");
    for (bool ignored : {false, true})
        EXPECT_EXIT(write_past_the_size_limit(path, ignored), ::testing::KilledBySignal(SIGXFSZ),
                    "")
            << (ignored ? "SIGXFSZ ignored" : "SIGXFSZ default");
    unlink(path.c_str());
}

}  // namespace
