// Screen commands and the date.
#include "commands.h"

const char* cmd_goto(char*) { return nullptr; }
const char* cmd_color(char*) { return nullptr; }
const char* cmd_tab(char*) { return nullptr; }
const char* cmd_repeat(char*) { return nullptr; }
const char* cmd_clock(char*) { return nullptr; }
const char* cmd_date(char*) { return nullptr; }
// The result is null whatever the argument, which is never read, so a caller must test it before
// using it as text.
char* format_date(const char*) { return nullptr; }
void set_clock(clock_func) {}
