// Program entry and the menu run: choosing and opening the script, loading
// it, running the menu loop, load errors, and the engine's reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "interp/app.h"
#include "script/loader.h"

class Console;

// How the script is looked for: as the described lookup does (a name with
// a directory part has its base name tried in the current directory
// first), or only as it is named (a menu shell's, never the current
// directory's).
enum class script_lookup { standard, as_named };

// What a run does besides running the menus, from the command line.
struct run_request {
    std::vector<std::string> print_names;  // --print: the values on standard output, nothing else
    bool exit_code = false;                // --exit-code
    bool dry_run = false;                  // --dry-run
    long idle_seconds = 0;                 // --idle-timeout
    script_lookup lookup = script_lookup::standard;
    Console* console =
        nullptr;  // a console of the caller's (a screen in memory); null: the terminal
    bool refuse_binary = false;  // the program's: a script holding NUL bytes is no menu script
};

// Loads the script and runs it: the status the program ends with.
int run_script(const char* file_name, const APP_FUNC* app_funcs, const run_request& request);
// valikko.h's run_menu_file: a script file with no options.
int16_t run_script_file(const char* file_name, const APP_FUNC* app_funcs);
// The file a script's name stands for: ".mnu" added when its base name has
// no extension.
std::string script_file_name(const std::string& name);
// The date and clock commands show this moment from now on (YYYY-MM-DD
// HH:MM:SS); false, changing nothing, for a text of another form.
bool set_clock_text(const char* text);
// Said as a load that ran out of memory is; the status is the same.
int16_t report_out_of_memory();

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
