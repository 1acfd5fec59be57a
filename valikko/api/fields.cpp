// The application's field editor (valikko.h), on the engine's own.
#include "interp/editor.h"
#include "valikko.h"

int16_t edit_field(char* text, int16_t size, edit_filter filter) {
    return run_field_editor(text, size, filter);
}

char* edit_var(const char* name, edit_filter filter) {
    return edit_variable(name, filter);
}
