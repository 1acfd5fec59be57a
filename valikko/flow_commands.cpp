// Flow and variable commands.
#include "commands.h"

const char* cmd_run(char*) { return nullptr; }
const char* cmd_argument(char*) { return nullptr; }
const char* cmd_increment(char*) { return nullptr; }
const char* cmd_assign(char*) { return nullptr; }
const char* cmd_pop(char*) { return nullptr; }
const char* cmd_push(char*) { return nullptr; }
const char* cmd_exit(char*) { return nullptr; }
const char* cmd_system(char*) { return nullptr; }
const char* cmd_message(char*) { return nullptr; }
const char* cmd_format(char*) { return nullptr; }
const char* cmd_read_line(char*) { return nullptr; }
