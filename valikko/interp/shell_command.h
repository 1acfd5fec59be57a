// System command lines for the shell.
//
// The script's own text reaches the shell as written (internal codes turned
// back into script characters). A value that a reference brings in never
// becomes part of the line: the line names an environment variable instead,
// and the value is put into the shell's environment for the run. Shell
// parameter expansion never parses a value as shell code, so no value can add
// commands, redirections or substitutions, whatever quotes, backquotes or
// comments the script puts around the reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The command text of a System command (internal codes, unexpanded) with
// every reference replaced by a parameter expansion; a new malloc'd text, or
// null without memory. The values are remembered for the next
// run_system_line() of exactly that line.
char* prepare_shell_command(const char* command);

// Runs the line of a System command (the text after "System "). -1 when the
// line is over 123 characters (counted with the values in place, as the
// script's reader sees it) or no shell could be started; else 0.
int16_t run_system_line(const char* line);

// The values remembered by the last prepare_shell_command(), in the order of
// their variables VALIKKO_VALUE_1, _2, ...
const std::vector<std::string>& prepared_shell_values();

// Drops remembered values (tests, and the start of a run).
void reset_shell_values();
