#include "memory_console.h"

MemoryConsole::MemoryConsole() {}
void MemoryConsole::clear() {}
void MemoryConsole::set_cursor(int, int) {}
void MemoryConsole::write(const char*, std::size_t) {}
void MemoryConsole::set_attribute(uint8_t a) { attribute_ = a; }
uint8_t MemoryConsole::attribute() const { return attribute_; }
int MemoryConsole::read_key_byte() { throw input_ended(); }
void MemoryConsole::flush() {}
int MemoryConsole::run_shell(const char*) { return 0; }
void MemoryConsole::push_key(uint16_t) {}
void MemoryConsole::push_keys(std::initializer_list<uint16_t>) {}
void MemoryConsole::push_text(const std::string&) {}
std::size_t MemoryConsole::keys_left() const { return 0; }
std::string MemoryConsole::row_text(int) const { return std::string(80, ' '); }
std::string MemoryConsole::text() const { return ""; }
unsigned char MemoryConsole::char_at(int, int) const { return ' '; }
uint8_t MemoryConsole::attribute_at(int, int) const { return 7; }
int MemoryConsole::cursor_column() const { return 0; }
int MemoryConsole::cursor_row() const { return 0; }
int MemoryConsole::clear_count() const { return 0; }
const std::vector<std::string>& MemoryConsole::shell_commands() const { return shell_commands_; }
void MemoryConsole::set_shell_enabled(bool e) { shell_enabled_ = e; }
void MemoryConsole::scroll_up() {}
