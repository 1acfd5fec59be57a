/*
 * Keeps a screen as cells of one character and one attribute, and takes its keys from a queue of
 * bytes, so that a run needs no terminal. Output goes through write(), which fills cells at the
 * cursor in the current attribute and scrolls at the last row. Keys queued by push_key() come out
 * of read_key_byte() in the same order, and reading past the last one throws input_ended.
 * set_cursor() counts from 1, while the stored cursor and the calls that read cells or the cursor
 * count from 0.
 */
#include "memory_console.h"

#include <cstring>

#include "terminal_console.h"

MemoryConsole::MemoryConsole() {
    clear();
    // clear() counts itself, so the count is set back here and tells only the clears made after
    // construction.
    clears_ = 0;
}

void MemoryConsole::clear() {
    for (auto& row : cells_)
        for (auto& cell : row) cell = {' ', attribute_};
    column_ = 0;
    row_ = 0;
    ++clears_;
}

void MemoryConsole::set_cursor(int column, int row) {
    // A position off the screen leaves the cursor where it was; (1, 1) is stored as column 0, row
    // 0.
    if (column < 1 || column > WIDTH || row < 1 || row > HEIGHT) return;
    column_ = column - 1;
    row_ = row - 1;
}

void MemoryConsole::scroll_up() {
    // Source and target rows overlap, which memmove allows and memcpy does not.
    std::memmove(cells_[0], cells_[1], sizeof(Cell) * WIDTH * (HEIGHT - 1));
    for (auto& cell : cells_[HEIGHT - 1]) cell = {' ', attribute_};
}

void MemoryConsole::write(const char* text, std::size_t length) {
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
        // After the last cell of a row column_ equals WIDTH and stays there until a line feed,
        // set_cursor() or clear().
        if (column_ >= WIDTH) continue;  // no wrapping: the rest is lost
        cells_[row_][column_++] = {c, attribute_};
    }
}

void MemoryConsole::set_attribute(uint8_t attribute) {
    attribute_ = attribute;
}
uint8_t MemoryConsole::attribute() const {
    return attribute_;
}

int MemoryConsole::read_key_byte() {
    if (key_bytes_.empty()) throw input_ended();
    const int byte = key_bytes_.front();
    key_bytes_.pop_front();
    return byte;
}

void MemoryConsole::flush() {}

int MemoryConsole::run_shell(const char* command_line) {
    // The line is recorded even when the shell is disabled; the caller then gets 0, as from a
    // command that succeeded.
    shell_commands_.emplace_back(command_line ? command_line : "");
    if (!shell_enabled_) return 0;
    return run_shell_and_wait(command_line ? command_line : "");
}

void MemoryConsole::push_key(uint16_t key) {
    if ((key & 0xFF) != 0) {
        key_bytes_.push_back(static_cast<uint8_t>(key & 0xFF));
        return;
    }
    // A key with a zero low byte becomes two bytes: 0x4800 is queued as 0 and then 0x48.
    key_bytes_.push_back(0);
    key_bytes_.push_back(static_cast<uint8_t>(key >> 8));
}

void MemoryConsole::push_keys(std::initializer_list<uint16_t> keys) {
    for (uint16_t key : keys) push_key(key);
}

void MemoryConsole::push_text(const std::string& text) {
    for (char c : text) push_key(static_cast<unsigned char>(c));
}

std::size_t MemoryConsole::keys_left() const {
    // An extended key is two bytes but one key.
    std::size_t keys = 0;
    for (std::size_t i = 0; i < key_bytes_.size(); ++i) {
        if (key_bytes_[i] == 0) ++i;
        ++keys;
    }
    return keys;
}

std::string MemoryConsole::row_text(int row) const {
    std::string out;
    if (row < 0 || row >= HEIGHT) return out;
    for (const Cell& cell : cells_[row]) out += static_cast<char>(cell.ch);
    return out;
}

std::string MemoryConsole::text() const {
    std::string out;
    for (int row = 0; row < HEIGHT; ++row) {
        std::string line = row_text(row);
        // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole row is cut.
        line.erase(line.find_last_not_of(' ') + 1);
        if (row > 0) out += '\n';
        out += line;
    }
    return out;
}

unsigned char MemoryConsole::char_at(int column, int row) const {
    if (column < 0 || column >= WIDTH || row < 0 || row >= HEIGHT) return 0;
    return cells_[row][column].ch;
}

uint8_t MemoryConsole::attribute_at(int column, int row) const {
    if (column < 0 || column >= WIDTH || row < 0 || row >= HEIGHT) return 0;
    return cells_[row][column].attr;
}

int MemoryConsole::cursor_column() const {
    return column_;
}
int MemoryConsole::cursor_row() const {
    return row_;
}
int MemoryConsole::clear_count() const {
    return clears_;
}

const std::vector<std::string>& MemoryConsole::shell_commands() const {
    return shell_commands_;
}
void MemoryConsole::set_shell_enabled(bool enabled) {
    shell_enabled_ = enabled;
}
