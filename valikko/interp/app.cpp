/*
 * Looks an action up in the application's table; the search goes on past a match, so duplicate
 * names all run.
 */
#include "interp/app.h"

#include <cstring>

#include "interp/variables.h"
#include "valikko.h"

int16_t call_app_function(const APP_FUNC* app_funcs, const char* action) {
    if (!app_funcs || !action) return 0;
    for (const APP_FUNC* row = app_funcs; row->name; ++row) {
        if (row->func && std::strcmp(row->name, action) == 0) set_variable_int("ret", row->func());
    }
    return 0;
}
