// Program entry and the menu run: choosing and opening the script, loading
// it, running the menu loop, load errors, and the engine's reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "interp/app.h"
#include "script/loader.h"

// valikko.h's run_menu_program and run_menu_file: the command line, its
// options and the script it names; a script file with no options.
int16_t run_program(int argc, char** argv, const APP_FUNC* app_funcs);
int16_t run_script_file(const char* file_name, const APP_FUNC* app_funcs);

FILE* open_menu_file(const char* name, const char* ext, const char* mode, char** base_name_out);
// Opens the script with open_menu_file(file_name, ".mnu", "rt") and loads it
// into the engine's MENU_TABLE: a load_status.
int16_t load_menu_file(const char* file_name, MENU_RUN* run, const APP_FUNC* app_funcs);
// As load_menu_file, for a script's text in memory, length bytes.
int16_t load_menu_text(const char* text, std::size_t length, MENU_RUN* run,
                       const APP_FUNC* app_funcs);
// As run_script_file, for a script's text in memory, length bytes.
int16_t run_menu_text(const char* text, std::size_t length, const APP_FUNC* app_funcs);
const char* load_error_text(int16_t code);
const char* load_error_name(int16_t code);

// The script a program started as argv0 looks for without an argument:
// named after the program as it was started (.exe cut off), beside it (the
// directory of argv0 when it holds a '/', else the PATH entry it was found
// in, else the resolved /proc/self/exe). The base name alone is tried in the
// current directory first, as for any name with a directory part.
std::string own_script_name(const char* argv0);

// Back to the program's start state, the engine's one reset
// (reset_engine_state): script released, argument slots empty, exit flag
// clear, screen mirror and cursor reset. For tests and fuzzing.
void reset_engine();
