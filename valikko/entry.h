// Program entry and the menu run.
#pragma once

#include <cstdint>
#include <cstdio>

struct APP_FUNC;

// The state of one run of the menus.
struct MENU_RUN {
    const char* action;  // the last application action handed back (points into the script)
    int16_t result;
    const APP_FUNC* app_funcs;
};

FILE* open_menu_file(const char* name, const char* ext, const char* mode, char** base_name_out);
int16_t call_app_function(const APP_FUNC* app_funcs, const char* action);
const char* load_error_text(int16_t code);
const char* load_error_name(int16_t code);

// Back to the program's start state: script released, argument slots empty,
// exit flag clear, screen mirror and cursor reset. For tests and fuzzing.
void reset_engine();
