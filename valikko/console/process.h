// Starting a command line with the system's shell.
#pragma once

#include "console/console.h"

// What a command gets of the terminal the program runs on.
struct CommandTerminal {
    // The program's controlling terminal, or -1. When the program's process
    // group is its foreground group, the command's group becomes it while
    // the command runs, so the keyboard's Ctrl+C, Ctrl+\ and Ctrl+Z reach
    // the command alone.
    int fd = -1;
    // Called when such a command has stopped (Ctrl+Z), with the terminal
    // back in the program's hands; it returns once the program goes on,
    // and the command is continued. Null: a command that stops is
    // continued at once.
    void (*stopped)() = nullptr;
    // The run's idle time (0: none) and when the menu's last key came, in
    // milliseconds of the real-time clock: the command is ended once no key
    // came for that long, by the later of that and the terminal's last input
    // (last_input_ms).
    long idle_seconds = 0;
    long long last_key_ms = 0;
};

struct command_result {
    // -1 when no shell could be started; else the shell's exit status,
    // 128+N when signal N ended it.
    int status = -1;
    // Ended for the idle time: its process group got SIGHUP, and SIGKILL
    // two seconds later when still there.
    bool idle = false;
};

// Runs a command line with /bin/sh -c in a process group of its own, in
// the environment the request gives, and waits for it.
command_result run_shell_and_wait(const command_request& command,
                                  const CommandTerminal& terminal = {});

// The environment a command gets: the program's own (environ) with the
// request's entries over it, or the request's alone.
std::vector<std::string> command_environment(const command_request& command);

// The real-time clock in milliseconds.
long long real_time_ms();
// The later of last_key_ms and the last input the terminal on fd had: its
// access time, as w(1) counts idleness (Linux moves it in steps of 8
// seconds). Without a terminal (fd -1, a pipe) the key's time alone.
long long last_input_ms(int fd, long long last_key_ms);

// For signal handlers; both are async-signal-safe.
// Whether a command is running now.
bool shell_command_running();
// Sends the signal to the running command's process group.
void signal_shell_command(int signal_number);
// Ends the running command: its process group gets the signal (and SIGCONT
// in case it is stopped) and up to a second to end, then SIGKILL; the
// terminal's foreground group is the program's again.
void end_shell_command(int signal_number);
