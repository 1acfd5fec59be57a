/*
 * A console without a terminal: drawing goes to a cell grid, keys come from a queue filled
 * beforehand, and shell commands are recorded. Tests push keys, let the program draw and read,
 * then inspect the cells, the cursor, the clear count and the recorded commands. Commands run for
 * real only while the shell is enabled.
 */
#include "console/memory_console.h"

#include "console/process.h"

void MemoryConsole::clear() {
    grid_.clear();
    ++clears_;
}

void MemoryConsole::set_cursor(int column, int row) {
    grid_.set_cursor(column, row);
}

void MemoryConsole::write(const char* text, std::size_t length) {
    grid_.write(text, length);
}

void MemoryConsole::set_attribute(uint8_t attribute) {
    grid_.attribute = attribute;
}
uint8_t MemoryConsole::attribute() const {
    return grid_.attribute;
}

uint16_t MemoryConsole::read_key() {
    // Waiting would hang, as nothing can add keys during the call.
    if (keys_.empty()) throw input_ended();
    const uint16_t key = keys_.front();
    keys_.pop_front();
    return key;
}

void MemoryConsole::flush() {}

int MemoryConsole::run_shell(const command_request& command) {
    // Recorded before the enabled check, so commands that are not run can be inspected too.
    shell_commands_.push_back(command.line);
    shell_requests_.push_back(command);
    // A command that is not run counts as a success.
    if (!shell_enabled_) return 0;
    return run_shell_and_wait(command).status;
}

void MemoryConsole::push_key(uint16_t key) {
    // A code with a low byte is an ordinary key and loses its scan code: 0x1C0D becomes 13. With a
    // low byte of 0 it is an extended key and stays whole, as 0x4800 does.
    keys_.push_back(static_cast<uint16_t>((key & 0xFF) != 0 ? key & 0xFF : key));
}

void MemoryConsole::push_keys(std::initializer_list<uint16_t> keys) {
    for (uint16_t key : keys) push_key(key);
}

void MemoryConsole::push_text(const std::string& text) {
    for (char c : text) push_key(static_cast<unsigned char>(c));
}

std::size_t MemoryConsole::keys_left() const {
    return keys_.size();
}

std::string MemoryConsole::row_text(int row) const {
    std::string out;
    if (row < 0 || row >= HEIGHT) return out;
    for (int column = 0; column < WIDTH; ++column)
        out += static_cast<char>(grid_.at(column, row).ch);
    return out;
}

std::string MemoryConsole::text() const {
    std::string out;
    for (int row = 0; row < HEIGHT; ++row) {
        std::string line = row_text(row);
        // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        if (row > 0) out += '\n';
        out += line;
    }
    return out;
}

unsigned char MemoryConsole::char_at(int column, int row) const {
    // Takes 0-based positions, unlike set_cursor(); one off the screen reads as 0.
    if (column < 0 || column >= WIDTH || row < 0 || row >= HEIGHT) return 0;
    return grid_.at(column, row).ch;
}

uint8_t MemoryConsole::attribute_at(int column, int row) const {
    if (column < 0 || column >= WIDTH || row < 0 || row >= HEIGHT) return 0;
    return grid_.at(column, row).attr;
}

int MemoryConsole::cursor_column() const {
    return grid_.column();
}
int MemoryConsole::cursor_row() const {
    return grid_.row();
}
int MemoryConsole::clear_count() const {
    return clears_;
}

const std::vector<std::string>& MemoryConsole::shell_commands() const {
    return shell_commands_;
}
const std::vector<command_request>& MemoryConsole::shell_requests() const {
    return shell_requests_;
}
// Empties both lists together, so an index means the same command in each.
void MemoryConsole::forget_shell_commands() {
    shell_commands_.clear();
    shell_requests_.clear();
}
void MemoryConsole::set_shell_enabled(bool enabled) {
    shell_enabled_ = enabled;
}
