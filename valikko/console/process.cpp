// Commands in process groups of their own, with the terminal's foreground
// handed to them and taken back, as a job-control shell does.
#include "console/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstring>
#include <string>

#include "console/signals_blocked.h"

extern char** environ;

namespace {

constexpr int END_WAIT_TICKS = 100;   // of 10 ms: a second for a command to end
constexpr int IDLE_END_TICKS = 200;  // two seconds after SIGHUP, for the idle time
constexpr long IDLE_CHECK_MS = 1000;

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

// Starts the shell as a job-control shell starts a job: in a process group
// of its own, which becomes the terminal's foreground, with the signal mask
// the program had. The exec takes the program's handlers away (an ignored
// signal stays ignored, as nohup wants). posix_spawn returns once the child
// has set its group and the foreground and exec'd, reports a failed exec
// itself, and spares the copies of the program's pages a fork makes.
pid_t spawn_shell(char* const argv[], char* const envp[], int terminal_fd, const sigset_t& mask) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (terminal_fd >= 0) posix_spawn_file_actions_addtcsetpgrp_np(&actions, terminal_fd);
    pid_t child = -1;
    const bool started = posix_spawn(&child, argv[0], &actions, &attributes, argv, envp) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return started ? child : -1;
}

int exit_status(int status) {
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}

// A command that stopped (Ctrl+Z) while it has the terminal: the program
// stops too, holding the terminal meanwhile, and continues it afterwards.
// Without a terminal (or with the stop not the program's to take) nobody
// could continue either: the command is continued at once, and the
// program's own group, its callers included, never stops.
void continue_stopped(pid_t child, int terminal_fd, void (*stopped)()) {
    if (terminal_fd < 0 || !stopped) {
        killpg(child, SIGCONT);
        return;
    }
    set_foreground(terminal_fd, getpgrp());
    stopped();
    // Continued in the foreground (fg), not into the background (bg).
    if (program_in_foreground(terminal_fd)) set_foreground(terminal_fd, child);
    killpg(child, SIGCONT);
}

// How long until the idle time passes, in milliseconds; -1 without one.
long long idle_left_ms(const CommandTerminal& terminal, int terminal_fd) {
    if (terminal.idle_seconds <= 0) return -1;
    const long long since = last_input_ms(terminal_fd, terminal.last_key_ms);
    const long long left = since + terminal.idle_seconds * 1000LL - real_time_ms();
    return left > 0 ? left : 0;
}

// Sleeps until a child changes state (SIGCHLD, blocked by the caller, so
// that a change since the last waitpid is pending), a handler runs, or
// limit_ms passes (-1: no limit).
void wait_for_child_signal(const sigset_t& child_signal, long long limit_ms) {
    if (limit_ms < 0) {
        sigwaitinfo(&child_signal, nullptr);
        return;
    }
    const timespec limit{static_cast<time_t>(limit_ms / 1000),
                         static_cast<long>(limit_ms % 1000) * 1000000L};
    sigtimedwait(&child_signal, nullptr, &limit);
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

// The command's group gets the signal (and SIGCONT in case it is stopped),
// then SIGKILL when it is still there after `ticks`.
void end_group(pid_t group, int signal_number, int ticks) {
    killpg(group, signal_number);
    killpg(group, SIGCONT);
    for (int tick = 0; tick < ticks && group_alive(group); ++tick) sleep_a_tick();
    if (group_alive(group)) killpg(group, SIGKILL);
}

// SIGCHLD at its default while a command runs. Left ignored, as a caller
// may leave it, the shell's end would neither be signalled to the wait nor
// keep its status (the kernel reaps it at once).
class child_signal_default {
   public:
    child_signal_default() {
        sigaction(SIGCHLD, nullptr, &before_);
        ignored_ = before_.sa_handler == SIG_IGN;
        if (!ignored_) return;
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        sigemptyset(&default_action.sa_mask);
        sigaction(SIGCHLD, &default_action, nullptr);
    }
    ~child_signal_default() {
        if (ignored_) sigaction(SIGCHLD, &before_, nullptr);
    }
    child_signal_default(const child_signal_default&) = delete;
    child_signal_default& operator=(const child_signal_default&) = delete;

   private:
    struct sigaction before_ {};
    bool ignored_ = false;
};

// Waits for the command's shell to end, continuing it when it stops, and
// ends it when the idle time passes.
command_result wait_for(pid_t child, int terminal_fd, const CommandTerminal& terminal) {
    sigset_t child_signal, before;
    sigemptyset(&child_signal);
    sigaddset(&child_signal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_signal, &before);
    command_result result;
    for (;;) {
        int status = 0;
        const pid_t changed = waitpid(child, &status, WUNTRACED | WNOHANG);
        if (changed < 0 && errno == EINTR) continue;
        if (changed < 0) break;  // lost (SIGCHLD ignored): no status to tell
        if (changed == child && !WIFSTOPPED(status)) {
            result.status = exit_status(status);
            break;
        }
        if (changed == child) {
            continue_stopped(child, terminal_fd, terminal.stopped);
            continue;
        }
        const long long idle_left = idle_left_ms(terminal, terminal_fd);
        if (idle_left == 0) {
            end_group(child, SIGHUP, IDLE_END_TICKS);
            waitpid(child, &status, WNOHANG);
            result.status = 128 + SIGHUP;
            result.idle = true;
            break;
        }
        wait_for_child_signal(child_signal,
                              idle_left < 0 ? -1 : std::min<long long>(idle_left, IDLE_CHECK_MS));
    }
    // A SIGCHLD left pending is the program's to see, as it would have.
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return result;
}

}  // namespace

std::vector<std::string> command_environment(const command_request& command) {
    std::vector<std::string> out;
    const auto set_by_request = [&](const char* entry) {
        const char* equals = std::strchr(entry, '=');
        const std::size_t length = equals ? static_cast<std::size_t>(equals - entry) + 1 : 0;
        for (const std::string& own : command.environment)
            if (length && own.compare(0, length, entry, length) == 0) return true;
        return false;
    };
    if (!command.replace_environment)
        for (char** entry = environ; entry && *entry; ++entry)
            if (!set_by_request(*entry)) out.emplace_back(*entry);
    out.insert(out.end(), command.environment.begin(), command.environment.end());
    return out;
}

long long real_time_ms() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Linux moves a terminal's access time only when it is more than 8 seconds
// old: a key may have come up to 8 seconds after it. The latest it could be
// is counted, so that an operator typing into a command is never taken for
// idle (the run ends up to 8 seconds late, never early).
constexpr long long ACCESS_TIME_STEP_MS = 8000;

long long last_input_ms(int fd, long long last_key_ms) {
    struct stat info {};
    if (fd < 0 || !isatty(fd) || fstat(fd, &info) != 0) return last_key_ms;
    const long long typed = info.st_atim.tv_sec * 1000LL + info.st_atim.tv_nsec / 1000000;
    return std::max(typed + ACCESS_TIME_STEP_MS, last_key_ms);
}

command_result run_shell_and_wait(const command_request& command,
                                  const CommandTerminal& terminal) {
    std::string line = command.line;
    char shell[] = "/bin/sh";
    char dash_c[] = "-c";
    char* argv[] = {shell, dash_c, line.data(), nullptr};
    // Made before the spawn: the child only execs.
    std::vector<std::string> environment = command_environment(command);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int terminal_fd = program_in_foreground(terminal.fd) ? terminal.fd : -1;
    const child_signal_default child_signal;
    pid_t child = -1;
    {
        signals_blocked blocked;
        child = spawn_shell(argv, envp.data(), terminal_fd, blocked.old_mask());
        if (child > 0) {
            // Its group and the foreground are set: the spawn returned.
            command_group = child;
            command_terminal = terminal_fd;
        }
    }
    const bool started = child > 0;
    command_result result;
    if (child > 0) result = wait_for(child, terminal_fd, terminal);
    {
        signals_blocked blocked;
        if (terminal_fd >= 0) set_foreground(terminal_fd, getpgrp());
        command_group = 0;
        command_terminal = -1;
    }
    if (!started) result.status = -1;
    return result;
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
    end_group(group, signal_number, END_WAIT_TICKS);
    if (command_terminal >= 0) set_foreground(command_terminal, getpgrp());
    command_group = 0;
    command_terminal = -1;
}
