#include "terminal_console.h"

TerminalConsole::TerminalConsole(int input_fd, int output_fd)
    : in_fd_(input_fd), out_fd_(output_fd), utf8_(false) {}
TerminalConsole::~TerminalConsole() {}
void TerminalConsole::clear() {}
void TerminalConsole::set_cursor(int, int) {}
void TerminalConsole::write(const char*, std::size_t) {}
void TerminalConsole::set_attribute(uint8_t a) {
    attribute_ = a;
}
uint8_t TerminalConsole::attribute() const {
    return attribute_;
}
int TerminalConsole::read_key_byte() {
    throw input_ended();
}
void TerminalConsole::flush() {}
int TerminalConsole::run_shell(const char*) {
    return -1;
}
void TerminalConsole::restore() {}
int run_shell_and_wait(const char*, bool) {
    return -1;
}
