// The console on a real terminal: POSIX termios and ECMA-48 sequences.
//
// Everything drawn goes into a cell grid; flush() turns the difference
// between the grid and what the terminal shows into one buffer and sends it
// with a single write(). Keys are read from the input descriptor and decoded
// into PC key bytes by the KeyDecoder.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "console.h"
#include "key_decoder.h"

class TerminalConsole : public Console {
   public:
    static constexpr int WIDTH = 80;
    static constexpr int HEIGHT = 25;

    // Takes over the terminal: raw mode (when the input is a terminal),
    // alternate screen, autowrap off, cursor visible, attribute 0x07.
    TerminalConsole(int input_fd = 0, int output_fd = 1);
    // Gives the terminal back as it was (see restore()).
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void clear() override;
    void set_cursor(int column, int row) override;
    void write(const char* text, std::size_t length) override;
    void set_attribute(uint8_t attribute) override;
    uint8_t attribute() const override;
    int read_key_byte() override;
    void flush() override;
    int run_shell(const char* command_line) override;

    // Flushes and undoes every set-up step, newest first. Idempotent.
    void restore();

    // How many write() calls the frames took: one per flush that had
    // something to send.
    long write_calls() const { return write_calls_; }

   private:
    struct Cell {
        unsigned char ch;
        uint8_t attr;
        bool operator==(const Cell&) const = default;
    };

    void scroll_up();
    void mark_all_unknown();
    void handle_signal_events();
    void build_frame(std::string& out);
    void append_scrolls(std::string& out);
    uint8_t clear_attribute(int columns, int rows) const;
    void append_clear(std::string& out, int columns, int rows);
    bool append_gap(std::string& out, int column, int row);
    void append_glyph(std::string& out, unsigned char ch) const;
    void append_cell(std::string& out, Cell cell);
    void append_attribute(std::string& out, uint8_t attribute);
    void append_move(std::string& out, int column, int row);
    void write_all(const std::string& bytes);
    uint16_t wait_for_key();

    int in_fd_;
    int out_fd_;
    bool utf8_;
    KeyDecoder decoder_;
    Cell cells_[HEIGHT][WIDTH];
    Cell shown_[HEIGHT][WIDTH];  // what the terminal shows, where shown_known_
    bool shown_known_[HEIGHT][WIDTH];
    int column_ = 0;  // 0-based, may be WIDTH after a write that ends at the edge
    int row_ = 0;
    uint8_t attribute_ = 0x07;
    int shown_attribute_ = -1;  // the terminal's SGR state, -1 unknown
    int shown_column_ = -1;     // the terminal's cursor, -1 unknown
    int shown_row_ = -1;
    int term_columns_ = WIDTH;
    int term_rows_ = HEIGHT;
    bool full_redraw_ = true;
    int pending_scrolls_ = 0;
    long write_calls_ = 0;
    std::deque<uint8_t> pending_bytes_;  // the scan code of an extended key
    std::string frame_;
};

// Runs a command line with /bin/sh -c and waits for it. With
// ignore_interrupts, SIGINT and SIGQUIT are ignored by the caller while it
// waits (the child gets the default actions back). -1 when no shell could be
// started, else 0.
int run_shell_and_wait(const char* command_line, bool ignore_interrupts = false);
