// The console on a real terminal: POSIX termios and ECMA-48 sequences.
//
// Set-up is a stack of steps (signal handlers, raw mode, screen modes), each
// with its undo; restore() and the signal handlers unwind the same stack, so
// a half-done start or any way out leaves the terminal as it was. The undo of
// every step is async-signal-safe: a fixed string, tcsetattr, sigaction.
#include "terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "cp437.h"

extern char** environ;

namespace {

// Cancels a half-sent sequence (CAN), then attributes off, autowrap on,
// cursor visible, main screen.
constexpr char LEAVE_SCREEN[] = "\x18\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char ENTER_SCREEN[] = "\x1b[?1049h\x1b[?7l\x1b[?25h";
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
    if (step_done(Step::screen_modes)) write_fixed(state.out_fd, ENTER_SCREEN);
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

long now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

const int ANSI_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

TerminalConsole::TerminalConsole(int input_fd, int output_fd)
    : in_fd_(input_fd), out_fd_(output_fd), utf8_(terminal_is_utf8()) {
    signals_blocked blocked;
    state.in_fd = in_fd_;
    state.out_fd = out_fd_;
    state.step_count = 0;
    state.have_termios = isatty(in_fd_) && tcgetattr(in_fd_, &state.saved) == 0;
    unsigned char erase = 0x7F;
    if (state.have_termios && state.saved.c_cc[VERASE] != _POSIX_VDISABLE)
        erase = state.saved.c_cc[VERASE];
    decoder_ = KeyDecoder(erase, utf8_);

    install_signal_handlers();
    push_step(Step::signal_handlers);
    if (state.have_termios) {
        state.raw = raw_mode_of(state.saved);
        if (tcsetattr(in_fd_, TCSADRAIN, &state.raw) == 0) push_step(Step::raw_mode);
    }
    state.raw_wanted = 1;
    // The screen modes go out with the first frame; their undo is safe to
    // send even if that frame never is.
    push_step(Step::screen_modes);
    frame_ = ENTER_SCREEN;

    winsize size{};
    if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        term_columns_ = size.ws_col;
        term_rows_ = size.ws_row;
    }
    for (auto& row : cells_)
        for (auto& cell : row) cell = {' ', attribute_};
    mark_all_unknown();
}

TerminalConsole::~TerminalConsole() {
    restore();
}

void TerminalConsole::restore() {
    if (state.step_count == 0) return;
    flush();
    signals_blocked blocked;
    state.raw_wanted = 0;
    while (state.step_count > 0) {
        state.step_count = state.step_count - 1;
        undo(state.steps[state.step_count]);
    }
}

void TerminalConsole::clear() {
    for (auto& row : cells_)
        for (auto& cell : row) cell = {' ', attribute_};
    column_ = 0;
    row_ = 0;
}

void TerminalConsole::set_cursor(int column, int row) {
    if (column < 1 || column > WIDTH || row < 1 || row > HEIGHT) return;
    column_ = column - 1;
    row_ = row - 1;
}

void TerminalConsole::scroll_up() {
    std::memmove(cells_[0], cells_[1], sizeof(Cell) * WIDTH * (HEIGHT - 1));
    for (auto& cell : cells_[HEIGHT - 1]) cell = {' ', attribute_};
    ++pending_scrolls_;
}

void TerminalConsole::write(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            column_ = 0;
            if (row_ == HEIGHT - 1)
                scroll_up();
            else
                ++row_;
            continue;
        }
        if (column_ >= WIDTH) continue;  // no wrapping: the rest is lost
        cells_[row_][column_++] = {c, attribute_};
    }
}

void TerminalConsole::set_attribute(uint8_t attribute) {
    attribute_ = attribute;
}
uint8_t TerminalConsole::attribute() const {
    return attribute_;
}

void TerminalConsole::mark_all_unknown() {
    for (auto& row : shown_known_)
        for (bool& known : row) known = false;
    full_redraw_ = true;
    pending_scrolls_ = 0;
}

void TerminalConsole::handle_signal_events() {
    if (state.resized) {
        state.resized = 0;
        winsize size{};
        if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            term_columns_ = size.ws_col;
            term_rows_ = size.ws_row;
        }
        mark_all_unknown();
    }
    if (state.resumed) {
        state.resumed = 0;
        mark_all_unknown();
    }
}

namespace {

int foreground_sgr(uint8_t attribute) {
    const int foreground = attribute & 0x0F;
    return (foreground >= 8 ? 90 : 30) + ANSI_COLOUR[foreground & 7];
}
int background_sgr(uint8_t attribute) {
    return 40 + ANSI_COLOUR[(attribute >> 4) & 0x07];
}
bool blinks(uint8_t attribute) {
    return (attribute & 0x80) != 0;
}

// Bytes of a decimal number below 1000.
int digits(int value) {
    return value >= 100 ? 3 : value >= 10 ? 2 : 1;
}

// Bytes of the cursor move append_move sends.
int move_length(int column, int row) {
    if (column == 0 && row == 0) return 3;
    if (column == 0) return 3 + digits(row + 1);
    return 4 + digits(row + 1) + digits(column + 1);
}

}  // namespace

// From a known state only the colour that changed goes out. Switching blink
// off, or both colours at once, takes the reset form: it costs at most two
// bytes more and needs no "blink off" parameter from the terminal.
void TerminalConsole::append_attribute(std::string& out, uint8_t attribute) {
    const bool known = shown_attribute_ >= 0;
    if (known && shown_attribute_ == attribute) return;
    const uint8_t shown = static_cast<uint8_t>(shown_attribute_);
    const bool new_foreground = !known || foreground_sgr(shown) != foreground_sgr(attribute);
    const bool new_background = !known || background_sgr(shown) != background_sgr(attribute);
    const bool blink_off = known && blinks(shown) && !blinks(attribute);
    out += "\x1b[";
    if (!known || blink_off || (new_foreground && new_background)) {
        out += "0;";
        out += std::to_string(foreground_sgr(attribute));
        out += ';';
        out += std::to_string(background_sgr(attribute));
        if (blinks(attribute)) out += ";5";
    } else {
        const char* separator = "";
        if (new_foreground) {
            out += std::to_string(foreground_sgr(attribute));
            separator = ";";
        }
        if (new_background) {
            out += separator;
            out += std::to_string(background_sgr(attribute));
            separator = ";";
        }
        if (blinks(attribute) && !blinks(shown)) {
            out += separator;
            out += '5';
        }
    }
    out += 'm';
    shown_attribute_ = attribute;
}

void TerminalConsole::append_move(std::string& out, int column, int row) {
    out += "\x1b[";
    if (column != 0 || row != 0) out += std::to_string(row + 1);
    if (column != 0) {
        out += ';';
        out += std::to_string(column + 1);
    }
    out += 'H';
    shown_column_ = column;
    shown_row_ = row;
}

void TerminalConsole::append_glyph(std::string& out, unsigned char ch) const {
    const unsigned char c = ch == 0 ? ' ' : ch;
    if (utf8_)
        append_utf8(out, cp437_to_unicode(c));
    else if (c < 0x20 || c == 0x7F)
        out += '?';  // never a raw control byte
    else
        out += static_cast<char>(c);
}

void TerminalConsole::append_cell(std::string& out, Cell cell) {
    if (shown_attribute_ != cell.attr) append_attribute(out, cell.attr);
    append_glyph(out, cell.ch);
}

// Scrolls the terminal's first 25 rows the way the grid scrolled, so that a
// line feed on the bottom row costs one row of output, not a whole screen.
void TerminalConsole::append_scrolls(std::string& out) {
    const int scrolls = pending_scrolls_;
    pending_scrolls_ = 0;
    if (scrolls == 0) return;
    if (scrolls >= HEIGHT || term_rows_ < HEIGHT) {
        mark_all_unknown();
        return;
    }
    out += "\x1b[1;25r\x1b[25;1H";
    out.append(static_cast<std::size_t>(scrolls), '\n');
    out += "\x1b[r";
    shown_column_ = -1;
    shown_row_ = -1;
    std::memmove(shown_[0], shown_[scrolls], sizeof(Cell) * WIDTH * (HEIGHT - scrolls));
    std::memmove(shown_known_[0], shown_known_[scrolls], sizeof(bool) * WIDTH * (HEIGHT - scrolls));
    for (int row = HEIGHT - scrolls; row < HEIGHT; ++row)
        for (bool& known : shown_known_[row]) known = false;
}

// The attribute most of the screen's blanks have: clearing in it leaves the
// fewest cells to paint.
uint8_t TerminalConsole::clear_attribute(int columns, int rows) const {
    int counts[256] = {};
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if (cells_[row][column].ch == ' ') ++counts[cells_[row][column].attr];
    int best = attribute_;
    for (int attribute = 0; attribute < 256; ++attribute)
        if (counts[attribute] > counts[best]) best = attribute;
    return static_cast<uint8_t>(best);
}

// Clears the terminal in the attribute of most blanks; the terminal then
// shows a known blank in that attribute everywhere.
void TerminalConsole::append_clear(std::string& out, int columns, int rows) {
    const uint8_t attribute = clear_attribute(columns, rows);
    shown_attribute_ = -1;
    append_attribute(out, attribute);
    out += "\x1b[2J";
    for (int row = 0; row < HEIGHT; ++row)
        for (int column = 0; column < WIDTH; ++column) {
            shown_[row][column] = {' ', attribute};
            shown_known_[row][column] = true;
        }
    shown_column_ = -1;
    shown_row_ = -1;
}

// Moving the cursor forward over cells the terminal already shows costs a
// move; writing those cells again costs their bytes. When they are all in
// one attribute, the terminal's SGR state or the one the next cell needs
// anyway, and take fewer bytes than the move, they go out.
bool TerminalConsole::append_gap(std::string& out, int column, int row) {
    if (shown_row_ != row || shown_column_ < 0 || shown_column_ >= column) return false;
    const uint8_t gap_attribute = cells_[row][shown_column_].attr;
    if (gap_attribute != shown_attribute_ && gap_attribute != cells_[row][column].attr)
        return false;
    std::string gap;
    for (int c = shown_column_; c < column; ++c) {
        const Cell cell = cells_[row][c];
        if (!shown_known_[row][c] || !(shown_[row][c] == cell)) return false;
        if (cell.attr != gap_attribute) return false;
        append_glyph(gap, cell.ch);
        if (static_cast<int>(gap.size()) >= move_length(column, row)) return false;
    }
    if (shown_attribute_ != gap_attribute) append_attribute(out, gap_attribute);
    out += gap;
    shown_column_ = column;
    return true;
}

void TerminalConsole::build_frame(std::string& out) {
    const int rows = std::min(HEIGHT, term_rows_);
    const int columns = std::min(WIDTH, term_columns_);
    if (full_redraw_) {
        full_redraw_ = false;
        pending_scrolls_ = 0;
        append_clear(out, columns, rows);
    } else {
        append_scrolls(out);
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const Cell cell = cells_[row][column];
            if (shown_known_[row][column] && shown_[row][column] == cell) continue;
            if ((shown_row_ != row || shown_column_ != column) && !append_gap(out, column, row))
                append_move(out, column, row);
            append_cell(out, cell);
            shown_[row][column] = cell;
            shown_known_[row][column] = true;
            // At the last column the cursor stays put (no autowrap).
            shown_column_ = column + 1 < columns ? column + 1 : -1;
        }
    }
    const int cursor_column = std::min(column_, columns - 1);
    const int cursor_row = std::min(row_, rows - 1);
    if (shown_row_ != cursor_row || shown_column_ != cursor_column)
        append_move(out, cursor_column, cursor_row);
    // The terminal's SGR state must match the current attribute, so the
    // blanks of a clear or scroll done by the terminal have its colours.
    if (shown_attribute_ != attribute_) append_attribute(out, attribute_);
}

void TerminalConsole::write_all(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(out_fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // A non-blocking terminal is full: wait until it drains rather
            // than spin on write().
            pollfd watch{out_fd_, POLLOUT, 0};
            poll(&watch, 1, -1);
            continue;
        }
        if (n <= 0) return;  // the terminal is gone; nothing to show it on
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ++write_calls_;
}

void TerminalConsole::flush() {
    handle_signal_events();
    if (state.step_count == 0) return;  // restored: the terminal is not ours
    build_frame(frame_);
    if (!frame_.empty()) write_all(frame_);
    frame_.clear();
}

uint16_t TerminalConsole::wait_for_key() {
    for (;;) {
        if (decoder_.has_key()) return decoder_.next_key();
        if (state.resized || state.resumed) flush();
        const int timeout = decoder_.timeout_left();
        pollfd watch{in_fd_, POLLIN, 0};
        const long started = now_ms();
        const int ready = poll(&watch, 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw input_ended();
        }
        if (ready == 0) {
            decoder_.elapse(std::max<int>(timeout, static_cast<int>(now_ms() - started)));
            continue;
        }
        unsigned char buffer[256];
        const ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            throw input_ended();
        }
        if (n == 0) {
            // A lone Esc at the very end is still a key.
            decoder_.elapse(KeyDecoder::ESC_TIMEOUT_MS);
            if (decoder_.has_key()) return decoder_.next_key();
            throw input_ended();
        }
        for (ssize_t i = 0; i < n; ++i) decoder_.feed(buffer[i]);
    }
}

int TerminalConsole::read_key_byte() {
    if (!pending_bytes_.empty()) {
        const int byte = pending_bytes_.front();
        pending_bytes_.pop_front();
        return byte;
    }
    flush();
    const uint16_t key = wait_for_key();
    if ((key & 0xFF) != 0) return key & 0xFF;
    pending_bytes_.push_back(static_cast<uint8_t>(key >> 8));
    return 0;
}

int TerminalConsole::run_shell(const char* command_line) {
    flush();
    {
        signals_blocked blocked;
        state.raw_wanted = 0;
        if (step_done(Step::raw_mode)) tcsetattr(in_fd_, TCSADRAIN, &state.saved);
        if (step_done(Step::screen_modes)) write_fixed(out_fd_, SHELL_MODES);
        // A Ctrl+Z now stops the command and us with it, in cooked mode.
        sigaction(SIGTSTP, &state.old_actions[SIGTSTP], nullptr);
    }
    const int result = run_shell_and_wait(command_line, true);
    {
        signals_blocked blocked;
        install(SIGTSTP, on_stop_signal);
        if (step_done(Step::raw_mode)) tcsetattr(in_fd_, TCSADRAIN, &state.raw);
        state.raw_wanted = 1;
    }
    // What the command wrote is unknown to the grid: the next frame paints
    // the whole screen again, so no stale output stays between menu texts.
    if (step_done(Step::screen_modes)) frame_ += MENU_MODES;
    mark_all_unknown();
    shown_attribute_ = -1;
    shown_column_ = -1;
    shown_row_ = -1;
    return result;
}

int run_shell_and_wait(const char* command_line, bool ignore_interrupts) {
    struct sigaction ignore {
    }, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (ignore_interrupts) {
        sigaction(SIGINT, &ignore, &old_int);
        sigaction(SIGQUIT, &ignore, &old_quit);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGTSTP);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char shell[] = "/bin/sh";
    char dash_c[] = "-c";
    std::string line = command_line ? command_line : "";
    char* argv[] = {shell, dash_c, line.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, shell, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    int result = -1;
    if (spawned == 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        result = 0;
    }
    if (ignore_interrupts) {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
    }
    return result;
}
