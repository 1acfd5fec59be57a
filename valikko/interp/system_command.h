// System commands of the script: their lines prepared with the values of
// the script's variables and call arguments, and run (shell/shell_line.h).
#pragma once

#include "shell/shell_line.h"

// The line of a System command (internal codes, references not yet
// expanded), each value expanded fully and turned back into script
// characters.
shell_line prepare_system_line(const char* line);

// Runs a System command as the script wrote it (the text between the '@'
// signs, unexpanded) and stores the status in `ret`. A command that is a
// System command only after expansion (its command word came from a value)
// runs nothing: `ret` -1.
void run_system_command(const char* command);

// What the run makes of a System command text (internal codes, with or
// without "System "), whatever the values: each stands for a plain word.
shell_line judge_system_command(const char* command);
