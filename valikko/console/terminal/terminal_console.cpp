#include "console/terminal/terminal_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <new>

#include "console/cp437.h"
#include "console/process.h"
#include "console/terminal/terminfo.h"
#include "console/terminal/tty.h"

namespace {

long now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

}  // namespace

TerminalTraits terminal_traits(int fd) {
    return {terminal_charset(), terminal_capabilities(fd).back_colour_erase};
}

TerminalConsole::TerminalConsole(int input_fd, int output_fd)
    : TerminalConsole(input_fd, output_fd, terminal_traits(output_fd)) {}

TerminalConsole::TerminalConsole(int input_fd, int output_fd, TerminalTraits traits)
    : in_fd_(input_fd),
      out_fd_(output_fd),
      traits_(traits),
      encoder_(traits.charset, traits.back_colour_erase) {}

TerminalConsole::~TerminalConsole() {
    restore();
}

void TerminalConsole::start() {
    if (started_) return;
    started_ = true;
    tty_take_over(in_fd_, out_fd_, restricted_);
    note_input(real_time_ms());  // the idle time counts from the start
    decoder_ = KeyDecoder(tty_erase_character(), traits_.charset);
    frame_ = TTY_ENTER_SCREEN;
    read_terminal_size();
}

void TerminalConsole::restore() {
    if (!started_ || restored_) return;
    // The last frame may want memory that has run out (restore also runs
    // while such a failure unwinds): the terminal is given back all the same.
    try {
        flush();
    } catch (const std::bad_alloc&) {
        frame_.clear();
        frame_.shrink_to_fit();
    }
    restored_ = true;
    tty_give_back();
}

void TerminalConsole::read_terminal_size() {
    winsize size{};
    if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
        encoder_.set_terminal_size(size.ws_col, size.ws_row);
}

void TerminalConsole::clear() {
    start();
    grid_.clear();
}

void TerminalConsole::set_cursor(int column, int row) {
    start();
    grid_.set_cursor(column, row);
}

void TerminalConsole::write(const char* text, std::size_t length) {
    start();
    grid_.write(text, length);
}

void TerminalConsole::set_attribute(uint8_t attribute) {
    start();
    grid_.attribute = attribute;
}
uint8_t TerminalConsole::attribute() const {
    return grid_.attribute;
}

// While stopped the program had no resizes reported: the size is read
// again after a stop too.
void TerminalConsole::handle_signal_events() {
    const bool resized = tty_take_resized();
    const bool resumed = tty_take_resumed();
    if (!resized && !resumed) return;
    read_terminal_size();
    encoder_.forget_screen();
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
        if (n < 0) tty_end_on_write_error(errno);  // a closed pipe, a file at its size limit
        if (n <= 0) return;                        // the terminal is gone; nothing to show it on
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ++write_calls_;
}

void TerminalConsole::flush() {
    start();
    if (restored_) return;
    handle_signal_events();
    encoder_.encode(grid_, grid_.take_scrolls(), frame_);
    if (!frame_.empty()) write_all(frame_);
    frame_.clear();
}

// A key came (or input the terminal saw) at real_ms.
void TerminalConsole::note_input(long long real_ms) {
    last_key_ms_ = real_ms;
    last_key_monotonic_ms_ = now_ms() - static_cast<long>(real_time_ms() - real_ms);
}

// -1 without an idle time.
int TerminalConsole::idle_left_ms() const {
    if (idle_seconds_ <= 0) return -1;
    const long left = last_key_monotonic_ms_ + idle_seconds_ * 1000L - now_ms();
    return static_cast<int>(std::clamp<long>(left, 0, 24L * 3600 * 1000));
}

uint16_t TerminalConsole::wait_for_key() {
    for (;;) {
        if (decoder_.has_key()) return decoder_.next_key();
        if (tty_event_pending()) flush();
        const int idle_left = idle_left_ms();
        if (idle_left == 0) throw input_idle();
        const int decoder_timeout = decoder_.timeout_left();
        const int timeout = decoder_timeout < 0 || (idle_left >= 0 && idle_left < decoder_timeout)
                                ? idle_left
                                : decoder_timeout;
        pollfd watch{in_fd_, POLLIN, 0};
        const long started = now_ms();
        const int ready = poll(&watch, 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw input_ended();
        }
        if (ready == 0) {
            if (decoder_timeout >= 0)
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
        note_input(real_time_ms());
        for (ssize_t i = 0; i < n; ++i) decoder_.feed(buffer[i]);
    }
}

uint16_t TerminalConsole::read_key() {
    start();
    flush();
    return wait_for_key();
}

int TerminalConsole::run_shell(const command_request& command) {
    start();
    flush();
    tty_before_command();
    CommandTerminal terminal = tty_command_terminal();
    terminal.idle_seconds = idle_seconds_;
    terminal.last_key_ms = last_key_ms_;
    const command_result result = run_shell_and_wait(command, terminal);
    // The command may have left any mode on, or the alternate screen, and
    // what it wrote is unknown to the grid: the next frame takes the screen
    // back and paints all of it again, so no stale output stays between
    // menu texts. Resizes went to the command meanwhile.
    frame_ += tty_after_command();
    read_terminal_size();
    encoder_.forget_screen();
    // What the command was typed counts as keys of the menu.
    note_input(last_input_ms(terminal.fd, last_key_ms_));
    if (result.idle) throw input_idle();
    return result.status;
}
