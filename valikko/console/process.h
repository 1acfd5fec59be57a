// Starting a command line with the system's shell.
#pragma once

// Runs a command line with /bin/sh -c and waits for it. With
// ignore_interrupts, SIGINT and SIGQUIT are ignored by the caller while it
// waits (the child gets the default actions back). -1 when no shell could be
// started, else 0.
int run_shell_and_wait(const char* command_line, bool ignore_interrupts = false);
