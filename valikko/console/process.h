// Starting a command line with the system's shell.
#pragma once

// What a command gets of the terminal the program runs on.
struct CommandTerminal {
    // The program's controlling terminal, or -1. When the program's process
    // group is its foreground group, the command's group becomes it while
    // the command runs, so the keyboard's Ctrl+C, Ctrl+\ and Ctrl+Z reach
    // the command alone.
    int fd = -1;
    // Called when such a command has stopped (Ctrl+Z), with the terminal
    // back in the program's hands; it returns once the program goes on,
    // and the command is continued.
    void (*stopped)() = nullptr;
};

// Runs a command line with /bin/sh -c in a process group of its own and
// waits for it. -1 when no shell could be started, else 0.
int run_shell_and_wait(const char* command_line, const CommandTerminal& terminal = {});

// For signal handlers; both are async-signal-safe.
// Whether a command is running now.
bool shell_command_running();
// Sends the signal to the running command's process group.
void signal_shell_command(int signal_number);
// Ends the running command: its process group gets the signal (and SIGCONT
// in case it is stopped) and up to a second to end, then SIGKILL; the
// terminal's foreground group is the program's again.
void end_shell_command(int signal_number);
