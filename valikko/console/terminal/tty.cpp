// The undo of every step is async-signal-safe: a fixed string, tcsetattr,
// sigaction.
#include "console/terminal/tty.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

const char TTY_ENTER_SCREEN[] = "\x1b[?1049h\x1b[?7l\x1b[?25h";

namespace {

// Cancels a half-sent sequence (CAN), then attributes off, autowrap on,
// cursor visible, main screen.
constexpr char LEAVE_SCREEN[] = "\x18\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char SHELL_MODES[] = "\x1b[?7h\x1b[?25h";  // output of a command may wrap
constexpr char MENU_MODES[] = "\x1b[?7l\x1b[?25h";

const int TERMINATING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
const int OTHER_SIGNALS[] = {SIGTSTP, SIGCONT, SIGWINCH};

enum class Step { signal_handlers, raw_mode, screen_modes };

// What the signal handlers need, in plain static storage.
struct TerminalState {
    int in_fd = -1;
    int out_fd = -1;
    bool have_termios = false;
    termios saved{};
    termios raw{};
    Step steps[3]{};
    volatile sig_atomic_t step_count = 0;
    volatile sig_atomic_t raw_wanted = 0;  // raw mode belongs on (not during a shell command)
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t resumed = 0;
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

// Puts the terminal back for a dying or stopping process (handler context).
void give_terminal_back() {
    if (step_done(Step::screen_modes)) write_fixed(state.out_fd, LEAVE_SCREEN);
    if (step_done(Step::raw_mode)) tcsetattr(state.in_fd, TCSANOW, &state.saved);
}

void take_terminal_again() {
    if (step_done(Step::raw_mode)) tcsetattr(state.in_fd, TCSANOW, &state.raw);
    if (step_done(Step::screen_modes)) write_fixed(state.out_fd, TTY_ENTER_SCREEN);
}

void on_terminating_signal(int signal_number) {
    give_terminal_back();
    _exit(128 + signal_number);
}

void on_crash_signal(int signal_number) {
    give_terminal_back();
    // Die of the same signal, with its core dump, once the handler returns.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
}

void on_stop_signal(int) {
    const int saved_errno = errno;
    give_terminal_back();
    struct sigaction default_action {
    }, ours{};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(SIGTSTP, &default_action, &ours);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT
    sigaction(SIGTSTP, &ours, nullptr);
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    if (state.raw_wanted) {
        take_terminal_again();
        state.resumed = 1;
    }
    errno = saved_errno;
}

void on_resize(int) {
    state.resized = 1;
}

void install(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting poll() must see resizes
    sigaction(signal_number, &action, &state.old_actions[signal_number]);
}

void install_signal_handlers() {
    for (int s : TERMINATING_SIGNALS) install(s, on_terminating_signal);
    for (int s : CRASH_SIGNALS) install(s, on_crash_signal);
    install(SIGTSTP, on_stop_signal);
    install(SIGCONT, on_continue);
    install(SIGWINCH, on_resize);
}

void restore_signal_handlers() {
    for (int s : TERMINATING_SIGNALS) sigaction(s, &state.old_actions[s], nullptr);
    for (int s : CRASH_SIGNALS) sigaction(s, &state.old_actions[s], nullptr);
    for (int s : OTHER_SIGNALS) sigaction(s, &state.old_actions[s], nullptr);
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
            tcsetattr(state.in_fd, TCSADRAIN, &state.saved);
            break;
        case Step::signal_handlers:
            restore_signal_handlers();
            break;
    }
}

// Signals stay blocked while the stack changes, so a handler never sees it
// half unwound.
class signals_blocked {
   public:
    signals_blocked() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &old_);
    }
    ~signals_blocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

   private:
    sigset_t old_;
};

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

}  // namespace

void tty_take_over(int in_fd, int out_fd) {
    signals_blocked blocked;
    state.in_fd = in_fd;
    state.out_fd = out_fd;
    state.step_count = 0;
    state.resized = 0;
    state.resumed = 0;
    state.have_termios = isatty(in_fd) && tcgetattr(in_fd, &state.saved) == 0;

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
    if (step_done(Step::raw_mode)) tcsetattr(state.in_fd, TCSADRAIN, &state.saved);
    if (step_done(Step::screen_modes)) write_fixed(state.out_fd, SHELL_MODES);
    // A Ctrl+Z now stops the command and us with it, in cooked mode.
    sigaction(SIGTSTP, &state.old_actions[SIGTSTP], nullptr);
}

const char* tty_after_command() {
    signals_blocked blocked;
    install(SIGTSTP, on_stop_signal);
    if (step_done(Step::raw_mode)) tcsetattr(state.in_fd, TCSADRAIN, &state.raw);
    state.raw_wanted = 1;
    return step_done(Step::screen_modes) ? MENU_MODES : "";
}

int screen_output_fd() {
    return STDOUT_FILENO;
}

const char* terminal_unsuitable(int) {
    return nullptr;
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
