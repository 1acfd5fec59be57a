// The menu engine's application interface.
//
// An application links the engine, supplies main() and a table of named
// functions (APP_FUNC rows), and talks to the user through the message
// sections of its menu script and through script variables.
//
// In the engine's sources each part below is defined in api/, a file per
// part; a function added here is defined there.
#pragma once

#include <cstdint>

struct MENU_ITEM;

// One row of an application table; a row whose name is null ends the table.
struct APP_FUNC {
    const char* name;
    int16_t reserved;  // 0 in every row; nothing reads it
    int16_t (*func)();
};

// An edit filter changes a text in place (the string library's case and
// blank functions serve as filters).
using edit_filter = char* (*)(char*);

// Entry and run.
int16_t run_menu_program(int argc, char** argv, const APP_FUNC* app_funcs);
int16_t run_menu_file(const char* file_name, const APP_FUNC* app_funcs);

// An option of an application's own program: --NAME, or --NAME=ARGUMENT
// (also --NAME ARGUMENT) when `argument` names what it takes. A row whose
// name is null ends the table. `handle` is called as the command line is
// read, before any script is loaded; 0 lets the program go on, any other
// number ends it with that exit status.
struct APP_OPTION {
    const char* name;      // without the leading "--"
    const char* argument;  // its name in --help, or null for none
    const char* help;      // one line for --help
    int16_t (*handle)(const char* argument);
};

// What an application's own program says of itself: its name (in --help,
// --version and its diagnostics), its version, and options of its own
// beside the engine's (null: none).
struct APP_PROGRAM {
    const char* name;
    const char* version;
    const APP_OPTION* options;
};

// As run_menu_program, for an application's own program.
int16_t run_app_program(int argc, char** argv, const APP_FUNC* app_funcs,
                        const APP_PROGRAM* program);

// Variables: names with or without the bracket codes, references allowed.
MENU_ITEM* find_var(const char* name);
int16_t set_var(const char* name, const char* value);
char* get_var(const char* name);
int16_t set_var_int(const char* name, int16_t n);
int16_t get_var_int(const char* name);
int16_t set_var_real(const char* name, double x);
double get_var_real(const char* name);

// The engine's texts are code page 437 (an application's UTF-8 source text
// "Hyvää" is other bytes there): these two take and give UTF-8. A character
// code page 437 lacks becomes '?', and so does one of its last eight
// (0xF8-0xFF, the degree sign among them), which are the engine's own
// codes. utf8_var writes the value into buffer (size bytes, terminator
// included, cut at a whole character) and returns it, or null when there is
// no such variable.
int16_t set_var_utf8(const char* name, const char* value);
char* utf8_var(const char* name, char* buffer, int16_t size);

// Call-argument slots 0-9.
int16_t set_arg(int16_t n, const char* text);
const char* get_arg(int16_t n);

// Messages: show the section name+n (or name*), return the answer or -1.
int16_t message(const char* name, int16_t n);
int16_t message1(const char* name, int16_t n, const char* a0);
int16_t message2(const char* name, int16_t n, const char* a0, const char* a1);
int16_t message3(const char* name, int16_t n, const char* a0, const char* a1, const char* a2);
int16_t message4(const char* name, int16_t n, const char* a0, const char* a1, const char* a2,
                 const char* a3);
int16_t message5(const char* name, int16_t n, const char* a0, const char* a1, const char* a2,
                 const char* a3, const char* a4);
int16_t message6(const char* name, int16_t n, const char* a0, const char* a1, const char* a2,
                 const char* a3, const char* a4, const char* a5);

// Field editor: returns 13 (Enter) or 27 (Esc).
int16_t edit_field(char* text, int16_t size, edit_filter filter);
// Edits a variable's value in place; null when there is no such variable.
char* edit_var(const char* name, edit_filter filter);

// Ends the menu loop when it next looks at the exit flag.
int16_t request_exit(int16_t code);
