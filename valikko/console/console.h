// The console the screen layer draws on and reads keys from.
//
// Two implementations: the real terminal (terminal/terminal_console.h) and
// an in-memory 80x25 grid with scripted keys for tests (memory_console.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

// Thrown by read_key() when input has ended (a closed stdin, or a test
// console whose scripted keys ran out). run_menu_file() catches it and ends
// the run with result 0, so the stack unwinds through RAII owners only.
struct input_ended : std::exception {
    const char* what() const noexcept override { return "end of input"; }
};
// Thrown by a console when no key has come for the idle time the run was
// given (at the menu, in the editor, or while a command runs); the run ends
// with status 5.
struct input_idle : std::exception {
    const char* what() const noexcept override { return "idle"; }
};

// A command line for /bin/sh -c and the environment it runs in.
struct command_request {
    std::string line;
    // NAME=VALUE entries the command gets over the program's own
    // environment, or, with replace_environment, instead of it. The
    // program's own environment is never changed.
    std::vector<std::string> environment{};
    bool replace_environment = false;
};

class Console {
   public:
    virtual ~Console() = default;

    // Blanks in the current attribute, cursor to the top left.
    virtual void clear() = 0;
    // 1-based column and row; a position off the screen leaves the cursor.
    virtual void set_cursor(int column, int row) = 0;
    // Writes CP437 bytes at the cursor in the current attribute. A line feed
    // moves one row down to column 1 (scrolling on the bottom row); every
    // other byte is a character cell (control bytes show as their glyphs).
    virtual void write(const char* text, std::size_t length) = 0;
    virtual void set_attribute(uint8_t attribute) = 0;
    virtual uint8_t attribute() const = 0;
    // One key, waiting for it: an ordinary key is its CP437 code, an
    // extended key its scan code * 256 (console/keys.h). Throws input_ended.
    virtual uint16_t read_key() = 0;
    // Sends what has been drawn since the last flush.
    virtual void flush() = 0;
    // Runs the command line with /bin/sh -c in the terminal's own mode and
    // waits for it: -1 when no shell could be started, else its exit status
    // (0-255, 128+N when signal N ended it). A console with an idle time
    // throws input_idle when no key came for that long meanwhile.
    virtual int run_shell(const command_request& command) = 0;
};
