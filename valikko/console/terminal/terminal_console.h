// The console on a real terminal: POSIX termios and ECMA-48 sequences.
//
// Everything drawn goes into a cell grid; flush() has the frame encoder
// turn the difference between the grid and what the terminal shows into one
// buffer and sends it with a single write(). Keys are read from the input
// descriptor and decoded into PC key codes by the KeyDecoder. The terminal
// is taken over on first use, not when the object is made.
#pragma once

#include <cstdint>
#include <string>

#include "console/cell_grid.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/terminal/frame.h"
#include "console/terminal/key_decoder.h"

// How the terminal shows text: the charset its glyphs go out in and whether
// clearing fills with the current background (terminfo's bce).
struct TerminalTraits {
    Charset charset = Charset::utf8;
    bool back_colour_erase = true;
};
// The traits of the terminal on fd, from the locale and terminfo.
TerminalTraits terminal_traits(int fd);

class TerminalConsole : public Console {
   public:
    TerminalConsole(int input_fd = 0, int output_fd = 1);
    TerminalConsole(int input_fd, int output_fd, TerminalTraits traits);
    // Gives the terminal back as it was (see restore()).
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void clear() override;
    void set_cursor(int column, int row) override;
    void write(const char* text, std::size_t length) override;
    void set_attribute(uint8_t attribute) override;
    uint8_t attribute() const override;
    uint16_t read_key() override;
    void flush() override;
    int run_shell(const command_request& command) override;

    // Set before first use. A menu shell's terminal (tty_take_over); the
    // idle time (0: none): read_key and run_shell throw input_idle when no
    // key came for that many seconds.
    void set_restricted(bool restricted) { restricted_ = restricted; }
    void set_idle_timeout(long seconds) { idle_seconds_ = seconds; }

    // Flushes and gives the terminal back if it was taken over. Idempotent.
    void restore();

    // How many write() calls the frames took: one per flush that had
    // something to send.
    long write_calls() const { return write_calls_; }

   private:
    // Raw mode (when the input is a terminal), alternate screen, autowrap
    // off, cursor visible, attribute 0x07: done once, on first use.
    void start();
    void read_terminal_size();
    void handle_signal_events();
    void write_all(const std::string& bytes);
    uint16_t wait_for_key();
    void note_input(long long real_ms);
    int idle_left_ms() const;

    int in_fd_;
    int out_fd_;
    TerminalTraits traits_;
    bool restricted_ = false;
    long idle_seconds_ = 0;
    long long last_key_ms_ = 0;       // the real-time clock, for the terminal's own time
    long last_key_monotonic_ms_ = 0;  // the same, for waiting
    bool started_ = false;
    bool restored_ = false;
    CellGrid grid_;
    FrameEncoder encoder_;
    KeyDecoder decoder_;
    long write_calls_ = 0;
    std::string frame_;
};
