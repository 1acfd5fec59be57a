// The field editor and the I command. edit_field and edit_var are in
// valikko.h.
#pragma once

#include "valikko.h"

struct FILTER {
    const char* code;  // null ends the table
    edit_filter filter;
};
extern const FILTER filter_table[];

char* filter_text(char* text);
const char* cmd_edit(char* command);
