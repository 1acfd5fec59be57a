// The application's table of named functions, and one run of the menus.
#pragma once

#include <cstdint>

struct APP_FUNC;

// The state of one run of the menus.
struct MENU_RUN {
    const char* action;  // the last application action handed back (points into the script)
    int16_t result;
    const APP_FUNC* app_funcs;
};

// Calls every row of the table whose name is the action, storing each
// result in the variable ret. Returns 0.
int16_t call_app_function(const APP_FUNC* app_funcs, const char* action);
