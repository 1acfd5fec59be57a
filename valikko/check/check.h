// The script checker: what in a menu script does nothing at run time, is
// cut, or surprises, found without running anything.
#pragma once

#include <cstddef>
#include <cstdio>

struct APP_FUNC;

// Checks each script file as the program would load it, runs nothing, and
// writes one line per finding to out, compiler style, in line order:
//   FILE:LINE: warning: WHAT     (a finding about the whole file: FILE: warning: WHAT)
// and a line to err for a file that cannot be read. Returns 0 when every
// file is clean, 1 when there are findings, 2 when a file cannot be read.
// Application actions are checked against app_funcs (none: no function).
int check_scripts(int count, char* const files[], const APP_FUNC* app_funcs, FILE* out, FILE* err);
// As check_scripts for one script whose text, length bytes, is in memory;
// its findings name it name.
int check_script_text(const char* name, const char* text, std::size_t length,
                      const APP_FUNC* app_funcs, FILE* out, FILE* err);
