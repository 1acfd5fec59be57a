// The field editor and the I command; valikko.h's edit_field and edit_var
// are run_field_editor and edit_variable.
#pragma once

#include <cstdint>

#include "valikko.h"

struct FILTER {
    const char* code;  // null ends the table
    edit_filter filter;
};
extern const FILTER filter_table[];

char* filter_text(char* text);
const char* cmd_edit(char* command);

// Edits the text in place at the cursor, size bytes with the terminator,
// through the filter: 13 (Enter) or 27 (Esc).
int16_t run_field_editor(char* text, int16_t size, edit_filter filter);
// Edits a variable's value in place; null when there is no such variable.
char* edit_variable(const char* name, edit_filter filter);
