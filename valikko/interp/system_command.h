// System commands of the script: their lines prepared with the values of
// the script's variables and call arguments, and run (shell/shell_line.h).
#pragma once

#include "shell/shell_line.h"

class audit_record;

// Writes a record of the run to the audit log, when there is one; a menu
// shell that cannot write it throws audit_unwritable.
void audit_event(const audit_record& record);

// The line of a System command (internal codes, references not yet
// expanded), each value expanded fully and turned back into script
// characters.
shell_line prepare_system_line(const char* line);

// Where the values of a System line's references come from: the script's
// variables and call arguments, for a command as the script wrote it; none,
// for a text that is expanded already, where a reference left is refused.
enum class system_values { script, none };

// Every System command runs here: the interpreter's, from the text between
// the '@' signs as the script wrote it, before the command table is looked
// at; and the System row's (cmd_system), for a text the table is handed
// expanded. Stores the status in `ret`. A text that does not start with
// "System " is a System command only after expansion (its command word came
// from a value) and runs nothing: `ret` -1.
void run_system_command(const char* command, system_values values);

// What the run makes of a System command text (internal codes, with or
// without "System "), whatever the values: each stands for a plain word.
shell_line judge_system_command(const char* command);
