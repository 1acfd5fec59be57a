// Ownership of the terminal: raw mode, the screen modes and the signal
// handlers, taken over as a stack of steps with an undo each and given back
// on every way out (normal end, end of input, every signal whose default
// ends the process, a failed write) and for every stop (Ctrl+Z, SIGTTIN,
// SIGTTOU), also after a half-done start. The owner keeps its state in
// static storage of its own, which its signal handlers reach; the engine's
// state holds none of it.
#pragma once

#include "console/process.h"

// The start of the first frame: alternate screen, autowrap off, cursor
// visible. Sent by the caller; the terminal is given back whether or not it
// ever was.
extern const char TTY_ENTER_SCREEN[];

// Installs the handlers, puts in_fd into raw mode when it is a terminal and
// counts the screen modes as set. out_fd gets what restoring writes. For a
// menu shell (restricted) Ctrl+Z, SIGTSTP and SIGQUIT do nothing to the
// program, and a command that stops is continued at once. A signal that
// ends the program writes the audit log's end record (reason "signal")
// once the terminal is given back.
void tty_take_over(int in_fd, int out_fd, bool restricted = false);
// Undoes every step, newest first. Idempotent.
void tty_give_back();
// Whether the terminal is ours (taken over and not given back).
bool tty_owned();
// The terminal's erase character (Backspace), 0x7F when unknown.
unsigned char tty_erase_character();

// Around a shell command: the terminal in the mode it had before the program
// started (cooked, autowrap on, cursor visible; the menu stays on the screen
// for the command to write over), then raw mode again. tty_command_terminal
// is what the command gets of the terminal: its foreground while it runs,
// and a Ctrl+Z that stops it stops the program with it (not for a menu
// shell: the command is continued). tty_after_command
// returns what the next frame starts with: the menu's screen modes taken
// back from whatever a full-screen command left.
void tty_before_command();
CommandTerminal tty_command_terminal();
const char* tty_after_command();

// A write to the screen failed for good: EPIPE and EFBIG end the program as
// SIGPIPE and SIGXFSZ would, with the terminal given back first. Other
// errors return.
void tty_end_on_write_error(int error);

// The descriptor the screen goes to: standard output when it is a terminal,
// else the controlling terminal when one can be opened, else standard
// output again.
int screen_output_fd();
// Why the terminal on fd cannot show the menu, or null when it can (or fd
// is no terminal). Reads the terminal's capabilities; writes nothing.
const char* terminal_unsuitable(int fd);

// Set by the handlers: the terminal was resized, or the program was
// continued after a stop (and took the terminal again). Each reads and
// clears its flag.
bool tty_take_resized();
bool tty_take_resumed();
// Whether either is pending, without clearing it.
bool tty_event_pending();
