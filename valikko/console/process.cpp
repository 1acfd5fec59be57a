// Commands in process groups of their own, with the terminal's foreground
// handed to them and taken back, as a job-control shell does.
#include "console/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>

#include "console/signals_blocked.h"

extern char** environ;

namespace {

constexpr int END_WAIT_TICKS = 100;  // of 10 ms: a second for a command to end

// The running command, for the signal handlers.
volatile sig_atomic_t command_group = 0;      // its process group, 0 when none runs
volatile sig_atomic_t command_terminal = -1;  // the terminal it has as foreground, -1 none

// With SIGTTOU blocked a process outside the foreground may set it.
void set_foreground(int fd, pid_t group) {
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(fd, group);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool program_in_foreground(int fd) {
    return fd >= 0 && tcgetpgrp(fd) == getpgrp();
}

// The child, between fork and exec, all signals blocked: its own process
// group (and the terminal's foreground), the program's handlers gone (an
// ignored signal stays ignored), the signal mask the program had.
[[noreturn]] void exec_shell(char* const argv[], int terminal_fd, const sigset_t& mask,
                             int report_fd) {
    setpgid(0, 0);
    if (terminal_fd >= 0) tcsetpgrp(terminal_fd, getpid());
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction current {};
        if (sigaction(s, nullptr, &current) != 0) continue;
        if (current.sa_handler != SIG_IGN && current.sa_handler != SIG_DFL)
            sigaction(s, &default_action, nullptr);
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    execve(argv[0], argv, environ);
    const int error = errno;
    (void)!write(report_fd, &error, sizeof error);  // the parent learns the start failed
    _exit(127);
}

// Whether the exec failed: the child reports its errno on a close-on-exec
// pipe, so a successful exec leaves the pipe empty.
bool exec_failed(int report_fd) {
    int error = 0;
    for (;;) {
        const ssize_t n = read(report_fd, &error, sizeof error);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

// Waits for the command's shell to end. When it stops (Ctrl+Z) while it
// has the terminal, the program stops too, holding the terminal meanwhile,
// and continues it afterwards. Without a terminal (or with the stop not the
// program's to take) nobody could continue either: the command is continued
// at once, and the program's own group, its callers included, never stops.
void wait_for(pid_t child, int terminal_fd, void (*stopped)()) {
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WUNTRACED);
        if (ended < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (!WIFSTOPPED(status)) return;
        if (terminal_fd < 0 || !stopped) {
            killpg(child, SIGCONT);
            continue;
        }
        set_foreground(terminal_fd, getpgrp());
        stopped();
        // Continued in the foreground (fg), not into the background (bg).
        if (program_in_foreground(terminal_fd)) set_foreground(terminal_fd, child);
        killpg(child, SIGCONT);
    }
}

void sleep_a_tick() {
    timespec tick{0, 10 * 1000 * 1000};
    while (nanosleep(&tick, &tick) < 0 && errno == EINTR) {
    }
}

// A group that has members left; the shell itself, a child, is reaped.
bool group_alive(pid_t group) {
    int status = 0;
    waitpid(group, &status, WNOHANG);
    return killpg(group, 0) == 0;
}

}  // namespace

int run_shell_and_wait(const char* command_line, const CommandTerminal& terminal) {
    std::string line = command_line ? command_line : "";
    char shell[] = "/bin/sh";
    char dash_c[] = "-c";
    char* argv[] = {shell, dash_c, line.data(), nullptr};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    const int terminal_fd = program_in_foreground(terminal.fd) ? terminal.fd : -1;
    pid_t child = -1;
    {
        signals_blocked blocked;
        child = fork();
        if (child == 0) {
            close(report[0]);
            exec_shell(argv, terminal_fd, blocked.old_mask(), report[1]);
        }
        if (child > 0) {
            // Both sides set the group and the foreground, whichever runs
            // first, so the command never reads the terminal from outside it.
            setpgid(child, child);
            if (terminal_fd >= 0) set_foreground(terminal_fd, child);
            command_group = child;
            command_terminal = terminal_fd;
        }
    }
    close(report[1]);
    const bool started = child > 0 && !exec_failed(report[0]);
    close(report[0]);
    if (child > 0) wait_for(child, terminal_fd, terminal.stopped);
    {
        signals_blocked blocked;
        if (terminal_fd >= 0) set_foreground(terminal_fd, getpgrp());
        command_group = 0;
        command_terminal = -1;
    }
    return started ? 0 : -1;
}

bool shell_command_running() {
    return command_group != 0;
}

void signal_shell_command(int signal_number) {
    const pid_t group = command_group;
    if (group != 0) killpg(group, signal_number);
}

void end_shell_command(int signal_number) {
    const pid_t group = command_group;
    if (group == 0) return;
    killpg(group, signal_number);
    killpg(group, SIGCONT);
    for (int tick = 0; tick < END_WAIT_TICKS && group_alive(group); ++tick) sleep_a_tick();
    if (group_alive(group)) killpg(group, SIGKILL);
    if (command_terminal >= 0) set_foreground(command_terminal, getpgrp());
    command_group = 0;
    command_terminal = -1;
}
