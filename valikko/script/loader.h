// The script loader: reads a whole menu script from an open stream into a
// MENU_TABLE. It opens no file and shows nothing.
#pragma once

#include <cstdint>
#include <cstdio>

#include "script/script.h"

enum load_status : int16_t {
    LOAD_OK = 0,
    LOAD_CANNOT_OPEN = 1,     // the script file cannot be opened (the caller's to report)
    LOAD_TOO_MANY_MENUS = 2,  // a 301st section header
    LOAD_OUT_OF_MEMORY = 3,   // no memory for the section table or a section
};

// Empties the table, then reads every line of the stream into it; the table
// keeps the application table. What was loaded before a failure stays.
load_status load_script(FILE* file, MENU_TABLE& table, const APP_FUNC* app_funcs);
// Frees everything loaded and empties the table.
void release_script(MENU_TABLE& table);
