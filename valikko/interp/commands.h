// The command interpreter, the command table and the command handlers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "interp/engine.h"

// A handler gets the whole expanded command text (writable; it may cut it
// at a ';' code and must put the code back) and gives back a text to write,
// or null. The text it gives back stays valid after it returns.
using command_handler = const char* (*)(char* command);

struct COMMAND {
    const char* pattern;  // wildmat pattern; null ends the table
    command_handler handler;
    // Where the operand begins: behind the command word ("Mpush "), for PF
    // behind its type letter and blank ("PFi "). The handler and the checker
    // read the operand from here.
    std::size_t operand_offset;
};
extern const COMMAND command_table[];
// The operand offset of the row that `handler` runs.
std::size_t operand_offset(command_handler handler);
// The operand of a command run by `handler`: from its row's offset on, or
// the empty end of a shorter command.
char* command_operand(char* command, command_handler handler);
// PF's type letter (c, d, i) stands right behind "PF".
constexpr std::size_t FORMAT_TYPE_AT = 2;

int16_t run_commands(char* text);
int16_t run_command(char* command);
// Whether a command (the text between its @ codes) is a System command.
bool is_system_command(const char* command);

// Flow and variable commands.
const char* cmd_run(char* command);
const char* cmd_argument(char* command);
const char* cmd_increment(char* command);
const char* cmd_assign(char* command);
const char* cmd_pop(char* command);
const char* cmd_push(char* command);
const char* cmd_exit(char* command);
const char* cmd_system(char* command);
const char* cmd_message(char* command);
const char* cmd_format(char* command);
const char* cmd_read_line(char* command);
// Whether PF can print a value of the type letter (c, d, i) with the format:
// literal text, "%%", and exactly one conversion that fits the type. PF
// writes nothing with any other format.
bool format_fits(const char* format, char type);

// Screen commands and the date.
const char* cmd_goto(char* command);
const char* cmd_color(char* command);
const char* cmd_tab(char* command);
const char* cmd_repeat(char* command);
const char* cmd_clock(char* command);
const char* cmd_date(char* command);
char* format_date(const char* pattern);

// Installs the clock that Kello and Pvm read (tests install a fixed one);
// null restores the system clock.
void set_clock(clock_func now);
