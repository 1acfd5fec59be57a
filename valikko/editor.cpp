// The field editor and the I command.
#include "editor.h"

const FILTER filter_table[] = {
    {nullptr, nullptr},
};

char* filter_text(char* text) {
    return text;
}

const char* cmd_edit(char*) {
    return nullptr;
}

int16_t edit_field(char*, int16_t, edit_filter) {
    return 13;
}

char* edit_var(const char*, edit_filter) {
    return nullptr;
}
