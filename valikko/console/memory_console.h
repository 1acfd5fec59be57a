// An in-memory console for tests: an 80x25 grid of (character, attribute)
// cells, a queue of scripted keys, and the rows read back as text.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/cell_grid.h"
#include "console/console.h"

class MemoryConsole : public Console {
   public:
    static constexpr int WIDTH = SCREEN_COLUMNS;
    static constexpr int HEIGHT = SCREEN_ROWS;

    MemoryConsole() = default;

    // Console
    void clear() override;
    void set_cursor(int column, int row) override;
    void write(const char* text, std::size_t length) override;
    void set_attribute(uint8_t attribute) override;
    uint8_t attribute() const override;
    uint16_t read_key() override;  // throws input_ended when the keys run out
    void flush() override;
    int run_shell(const command_request& command) override;

    // Scripted keys: key codes as read_key() returns them (an extended key
    // is its scan code * 256, e.g. KEY_LEFT). A code with both bytes set is
    // the key of its low byte, as the keyboard would give it.
    void push_key(uint16_t key);
    void push_keys(std::initializer_list<uint16_t> keys);
    // Each byte of the text is one key (CP437 codes).
    void push_text(const std::string& text);
    std::size_t keys_left() const;

    // The grid: row is 0-based; row_text gives all 80 cells as CP437 bytes,
    // text() the 25 rows with trailing blanks removed, joined by '\n'.
    std::string row_text(int row) const;
    std::string text() const;
    unsigned char char_at(int column, int row) const;
    uint8_t attribute_at(int column, int row) const;
    int cursor_column() const;  // 0-based
    int cursor_row() const;     // 0-based
    int clear_count() const;

    // Shell commands: each command handed over is recorded (its line in
    // shell_commands, the whole request in shell_requests); when
    // shell_enabled (the default) it is really run with /bin/sh -c, in the
    // environment the request gives, and its exit status returned.
    const std::vector<std::string>& shell_commands() const;
    const std::vector<command_request>& shell_requests() const;
    void forget_shell_commands();
    void set_shell_enabled(bool enabled);

   private:
    CellGrid grid_;
    int clears_ = 0;
    std::deque<uint16_t> keys_;
    std::vector<std::string> shell_commands_;
    std::vector<command_request> shell_requests_;
    bool shell_enabled_ = true;
};
