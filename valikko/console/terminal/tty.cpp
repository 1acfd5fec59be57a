// The undo of every step is async-signal-safe: a fixed string, tcsetattr,
// sigaction.
#include "console/terminal/tty.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/audit_log.h"
#include "console/signals_blocked.h"
#include "console/terminal/terminfo.h"

const char TTY_ENTER_SCREEN[] = "\x1b[?1049h\x1b[?7l\x1b[?25h";

namespace {

// The modes a full-screen program may leave on, set back to their
// defaults: scroll region, origin and insert mode, cursor keys, mouse
// reporting in its four encodings, focus events, bracketed paste. All in
// CSI form, which a terminal that lacks one of them skips.
#define DEFAULT_MODES                                                    \
    "\x1b[r\x1b[?6l\x1b[4l\x1b[?1l"                                      \
    "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l" \
    "\x1b[?1004l\x1b[?2004l"

// Cancels a half-sent sequence (CAN), then attributes off, the default
// modes, autowrap on, cursor visible, main screen.
constexpr char LEAVE_SCREEN[] = "\x18\x1b[0m" DEFAULT_MODES "\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char SHELL_MODES[] = "\x1b[?7h\x1b[?25h";  // output of a command may wrap
// A stopped command goes on on its own screen, as it was started.
constexpr char COMMAND_SCREEN[] = "\x1b[?1049h\x1b[?7h\x1b[?25h";
// Taking the terminal back from a command or after a stop: the alternate
// screen (a full-screen program leaves it when it ends), the default modes,
// the character set (G0 ASCII, shifted in) and the numeric keypad; last the
// menu's own modes, autowrap off and the cursor visible.
constexpr char TAKE_BACK[] = "\x1b[?1049h" DEFAULT_MODES "\x1b(B\x0f\x1b>\x1b[?7l\x1b[?25h";

// Every signal whose default action ends the process: those of a fault in
// the program itself, and the others (the real-time ones are added at run
// time).
const int CRASH_SIGNALS[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
const int ENDING_SIGNALS[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
// Every signal whose default action stops the process, but SIGSTOP: Ctrl+Z,
// and a read or a mode change from the background (or any of them sent by
// kill). The terminal is given back for each of them alike.
const int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

enum class Step { signal_handlers, raw_mode, screen_modes };

// What the signal handlers need, in plain static storage of the terminal's
// owner, apart from the engine's state: a handler may run at any moment,
// and no reset of the engine may forget that the terminal is taken.
// Every member starts as zero bytes, so the state lies in .bss and costs
// nothing at start; the descriptors mean something once `taken`.
struct TerminalState {
    bool taken = false;
    int in_fd = 0;
    int out_fd = 0;
    bool restricted = false;  // a menu shell: no stops, no SIGQUIT
    bool have_termios = false;
    termios saved{};
    termios raw{};
    Step steps[3]{};
    volatile sig_atomic_t step_count = 0;
    volatile sig_atomic_t raw_wanted = 0;    // raw mode belongs on (not during a shell command)
    volatile sig_atomic_t stopping = 0;      // inside our own stop
    volatile sig_atomic_t continued = 0;     // a SIGCONT came while stopping
    volatile sig_atomic_t given_back = 0;    // for a stop, not taken again yet (continued by bg)
    volatile sig_atomic_t command_stop = 0;  // the signal a running command was stopped for
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t resumed = 0;
    bool handled[NSIG]{};  // the signals our handlers were installed for
    struct sigaction old_actions[NSIG] {};
};
TerminalState state;

void write_fixed(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

bool step_done(Step step) {
    for (int i = 0; i < state.step_count; ++i)
        if (state.steps[i] == step) return true;
    return false;
}

// A change made from the background stops the program until fg and fails
// with EINTR then: it is made again.
void set_mode(const termios& mode, int when) {
    while (tcsetattr(state.in_fd, when, &mode) != 0 && errno == EINTR) {
    }
}

// Puts the terminal back for a dying or stopping process (handler context).
void give_terminal_back() {
    if (step_done(Step::screen_modes)) write_fixed(state.out_fd, LEAVE_SCREEN);
    if (step_done(Step::raw_mode)) set_mode(state.saved, TCSANOW);
}

// Once for a stop and what follows it: continued into the background the
// program has the terminal given back still, and a stop from there (its own
// read or mode change, a kill) finds the shell's modes on it.
void give_terminal_back_for_stop() {
    if (state.given_back) return;
    give_terminal_back();
    state.given_back = 1;
}

// The terminal the program's keys or screen are on, -1 when neither is.
int terminal_fd() {
    if (!state.taken) return -1;
    if (isatty(state.in_fd)) return state.in_fd;
    if (isatty(state.out_fd)) return state.out_fd;
    return -1;
}

// Whether the program's process group has the terminal (or there is none):
// continued into the background (bg), it leaves the terminal to the shell.
bool in_foreground() {
    const int fd = terminal_fd();
    return fd < 0 || tcgetpgrp(fd) == getpgrp();
}

void take_terminal_again() {
    if (!in_foreground()) return;
    state.given_back = 0;
    if (step_done(Step::raw_mode)) set_mode(state.raw, TCSANOW);
    if (step_done(Step::screen_modes)) write_fixed(state.out_fd, TAKE_BACK);
    state.resumed = 1;
}

void set_default_action(int signal_number, struct sigaction* old = nullptr) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, old);
}

// Returns the mask before.
sigset_t unblock(int signal_number) {
    sigset_t one, before;
    sigemptyset(&one);
    sigaddset(&one, signal_number);
    sigprocmask(SIG_UNBLOCK, &one, &before);
    return before;
}

// Ends the process as the signal's default action does, so that the
// parent sees the signal; 128 + its number should it not.
[[noreturn]] void die_of(int signal_number) {
    set_default_action(signal_number);
    unblock(signal_number);
    raise(signal_number);
    _exit(128 + signal_number);
}

// A command gets the signals that end it as a terminal would give them;
// the others end it as SIGTERM does.
int signal_for_command(int signal_number) {
    const bool passed_on = signal_number == SIGHUP || signal_number == SIGINT ||
                           signal_number == SIGQUIT || signal_number == SIGTERM;
    return passed_on ? signal_number : SIGTERM;
}

// Every other signal is blocked while this runs (sa_mask).
void on_ending_signal(int signal_number) {
    end_shell_command(signal_for_command(signal_number));
    give_terminal_back();
    audit_signal_end(signal_number);
    die_of(signal_number);
}

// A menu shell's Ctrl+Z, SIGTSTP and SIGQUIT. A handler, not SIG_IGN, so
// that a command starts with their defaults.
void on_nothing(int) {}

// Stops as the stop signal's default would, so that the parent sees that
// signal: the program alone, or its whole process group as a Ctrl+Z on the
// terminal would have stopped it (a shell script that started the program,
// say). Returns once continued, or at once when the kernel discards the stop
// (an orphaned process group). The mask comes back as it was: a handler
// keeps SIGTTOU blocked.
void stop_program(int signal_number, bool whole_group) {
    struct sigaction ours {};
    set_default_action(signal_number, &ours);
    const sigset_t mask = unblock(signal_number);
    if (whole_group)
        kill(0, signal_number);
    else
        raise(signal_number);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    sigaction(signal_number, &ours, nullptr);
}

// The terminal given back (unless the shell has it already), stopped, and
// taken again once continued in the foreground.
void stop_until_continued(int signal_number) {
    state.continued = 0;
    state.stopping = 1;
    give_terminal_back_for_stop();
    // The others of the group stopped at once, so the shell may already
    // have continued it (fg): then there is no stop left to make.
    if (!state.continued) stop_program(signal_number, false);
    state.stopping = 0;
    // Continued, or not stopped at all: the terminal is ours again either
    // way, never left cooked on the normal screen.
    if (state.raw_wanted) take_terminal_again();
}

void on_stop_signal(int signal_number) {
    const int saved_errno = errno;
    if (shell_command_running() && !state.given_back) {
        // The command stops as Ctrl+Z stops it (a full-screen one puts its
        // own modes back then), and the program with it, by this signal,
        // once it sees that.
        state.command_stop = signal_number;
        signal_shell_command(SIGTSTP);
    } else {
        stop_until_continued(signal_number);
    }
    errno = saved_errno;
}

// Also after a stop we did not see (SIGSTOP): the shell had the terminal.
void on_continue(int) {
    const int saved_errno = errno;
    if (state.stopping)
        state.continued = 1;
    else if (state.raw_wanted)
        take_terminal_again();
    errno = saved_errno;
}

void on_resize(int) {
    state.resized = 1;
}

// What a handler blocks while it runs: the ending ones every other signal;
// the others SIGTTOU, as the shell may take the terminal from the group
// while they set its modes (tcsetattr outside the foreground then goes
// through instead of stopping the program in the middle).
sigset_t handler_mask(bool block_all) {
    sigset_t mask;
    sigemptyset(&mask);
    if (block_all) sigfillset(&mask);
    sigaddset(&mask, SIGTTOU);
    return mask;
}

// Installs the handler and keeps what was there (old may be null).
void install(int signal_number, void (*handler)(int), bool block_all,
             struct sigaction* old = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = handler_mask(block_all);
    action.sa_flags = 0;  // no SA_RESTART: a waiting poll() must see resizes
    if (sigaction(signal_number, &action, old) == 0) state.handled[signal_number] = true;
}

// A disposition the program started with as ignored stays ignored: nohup,
// or '&' in a shell without job control, meant it so. A handler installed
// before the terminal was taken over (by the application, or a tool around
// the program such as a fuzzer's timer) keeps its signal too, unless the
// signal is one of a fault, where the terminal comes first. The handler is
// installed and what was there put back in the rare case it must stay: one
// system call for each signal at every start. (Signals are blocked
// meanwhile, so none is taken by the wrong one.)
void install_unless_taken(int signal_number, void (*handler)(int), bool block_all,
                          bool over_handlers) {
    struct sigaction& old = state.old_actions[signal_number];
    install(signal_number, handler, block_all, &old);
    if (!state.handled[signal_number]) return;
    const bool ignored = old.sa_handler == SIG_IGN;
    const bool taken = old.sa_handler != SIG_DFL && !ignored && !over_handlers;
    if (!ignored && !taken) return;
    sigaction(signal_number, &old, nullptr);
    state.handled[signal_number] = false;
}

void install_always(int signal_number, void (*handler)(int)) {
    install(signal_number, handler, false, &state.old_actions[signal_number]);
}

// A menu shell's own signals: what its user can send from the keyboard
// leaves it as it is.
bool does_nothing_here(int signal_number) {
    return state.restricted && (signal_number == SIGTSTP || signal_number == SIGQUIT);
}

void install_signal_handlers() {
    for (int s : CRASH_SIGNALS) install_unless_taken(s, on_ending_signal, true, true);
    for (int s : ENDING_SIGNALS)
        if (!does_nothing_here(s)) install_unless_taken(s, on_ending_signal, true, false);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        install_unless_taken(s, on_ending_signal, true, false);
    for (int s : STOP_SIGNALS)
        if (!does_nothing_here(s)) install_unless_taken(s, on_stop_signal, false, false);
    if (state.restricted) {
        install_always(SIGTSTP, on_nothing);
        install_always(SIGQUIT, on_nothing);
    }
    install_always(SIGCONT, on_continue);
    install_always(SIGWINCH, on_resize);
}

void restore_signal_handlers() {
    for (int s = 1; s < NSIG; ++s) {
        if (!state.handled[s]) continue;
        sigaction(s, &state.old_actions[s], nullptr);
        state.handled[s] = false;
    }
}

void push_step(Step step) {
    state.steps[state.step_count] = step;
    state.step_count = state.step_count + 1;
}

void undo(Step step) {
    switch (step) {
        case Step::screen_modes:
            write_fixed(state.out_fd, LEAVE_SCREEN);
            break;
        case Step::raw_mode:
            set_mode(state.saved, TCSADRAIN);
            break;
        case Step::signal_handlers:
            restore_signal_handlers();
            break;
    }
}

termios raw_mode_of(const termios& cooked) {
    termios raw = cooked;
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | INPCK);
    // ISIG stays: Ctrl+C and Ctrl+Z keep their meaning.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// The signal the program stops by with a stopped command: the one that
// stopped the command through the program, else Ctrl+Z's.
int command_stop_signal() {
    const int signal_number = state.command_stop ? state.command_stop : SIGTSTP;
    state.command_stop = 0;
    return signal_number;
}

// A command stopped (Ctrl+Z, which only its group got, or a stop signal to
// the program): the program's group stops with it, the terminal as it was
// before the program meanwhile; once continued, the command's own screen
// again. Continued by bg, setting the mode stops the program again until fg.
void stop_with_command() {
    give_terminal_back_for_stop();
    stop_program(command_stop_signal(), true);
    if (step_done(Step::raw_mode)) set_mode(state.saved, TCSADRAIN);
    if (step_done(Step::screen_modes)) write_fixed(state.out_fd, COMMAND_SCREEN);
    state.given_back = 0;
}

// The TERM value as the reason shows it: printable, and not too long.
void copy_shown_term_name(char (&name)[41]) {
    const char* term = std::getenv("TERM");
    std::size_t length = 0;
    for (const char* p = term ? term : ""; *p && length + 1 < sizeof name; ++p)
        name[length++] = (*p >= 0x20 && *p < 0x7F) ? *p : '?';
    name[length] = 0;
}

// Started in the background, the program waits to be brought to the
// foreground, as every program that sets the terminal's modes does: tcdrain
// with SIGTTOU in force stops it until `fg`. (One that ignores SIGTTOU, or
// whose group is orphaned, just goes on; on no terminal it fails at once.)
// Not a mode set to what it read: restarted after `fg`, that would put back
// the modes the shell's line editor had while the program waited, and they
// would be taken for the user's.
void wait_for_the_foreground(int in_fd) {
    tcdrain(in_fd);
}

}  // namespace

void tty_take_over(int in_fd, int out_fd, bool restricted) {
    wait_for_the_foreground(in_fd);
    // An application function that calls exit() ends the program without
    // unwinding to the console's owner: the terminal is given back then too.
    static const bool given_back_at_exit = std::atexit(tty_give_back) == 0;
    (void)given_back_at_exit;
    signals_blocked blocked;
    state.in_fd = in_fd;
    state.out_fd = out_fd;
    state.taken = true;
    state.restricted = restricted;
    state.step_count = 0;
    state.resized = 0;
    state.resumed = 0;
    state.stopping = 0;
    state.given_back = 0;
    state.command_stop = 0;
    state.have_termios = tcgetattr(in_fd, &state.saved) == 0;  // false on no terminal

    install_signal_handlers();
    push_step(Step::signal_handlers);
    if (state.have_termios) {
        state.raw = raw_mode_of(state.saved);
        if (tcsetattr(in_fd, TCSADRAIN, &state.raw) == 0) push_step(Step::raw_mode);
    }
    state.raw_wanted = 1;
    // The screen modes go out with the first frame; their undo is safe to
    // send even if that frame never is.
    push_step(Step::screen_modes);
}

void tty_give_back() {
    signals_blocked blocked;
    state.raw_wanted = 0;
    while (state.step_count > 0) {
        state.step_count = state.step_count - 1;
        undo(state.steps[state.step_count]);
    }
}

bool tty_owned() {
    return state.step_count > 0;
}

unsigned char tty_erase_character() {
    if (state.have_termios && state.saved.c_cc[VERASE] != _POSIX_VDISABLE)
        return state.saved.c_cc[VERASE];
    return 0x7F;
}

void tty_before_command() {
    signals_blocked blocked;
    state.raw_wanted = 0;
    state.command_stop = 0;
    if (step_done(Step::raw_mode)) set_mode(state.saved, TCSADRAIN);
    if (step_done(Step::screen_modes)) write_fixed(state.out_fd, SHELL_MODES);
}

CommandTerminal tty_command_terminal() {
    CommandTerminal terminal;
    terminal.fd = terminal_fd();
    if (state.handled[SIGTSTP] && !state.restricted) terminal.stopped = stop_with_command;
    return terminal;
}

const char* tty_after_command() {
    signals_blocked blocked;
    if (step_done(Step::raw_mode)) set_mode(state.raw, TCSADRAIN);
    state.raw_wanted = 1;
    state.given_back = 0;
    return step_done(Step::screen_modes) ? TAKE_BACK : "";
}

void tty_end_on_write_error(int error) {
    const int signal_number = error == EPIPE ? SIGPIPE : error == EFBIG ? SIGXFSZ : 0;
    if (signal_number == 0 || !tty_owned()) return;
    signals_blocked blocked;
    give_terminal_back();
    die_of(signal_number);
}

int screen_output_fd() {
    if (isatty(STDOUT_FILENO)) return STDOUT_FILENO;
    static const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return terminal >= 0 ? terminal : STDOUT_FILENO;
}

const char* terminal_unsuitable(int fd) {
    // The capabilities are read for the console in any case; most can put the
    // cursor anywhere, and need no question whether fd is a terminal.
    if (terminal_capabilities(fd).cursor_addressing || !isatty(fd)) return nullptr;
    char name[41];
    copy_shown_term_name(name);
    static char reason[120];
    std::snprintf(reason, sizeof reason,
                  "the terminal '%s' cannot show the menu (no cursor addressing)", name);
    return reason;
}

bool tty_take_resized() {
    if (!state.resized) return false;
    state.resized = 0;
    return true;
}

bool tty_take_resumed() {
    if (!state.resumed) return false;
    state.resumed = 0;
    return true;
}

bool tty_event_pending() {
    return state.resized || state.resumed;
}
