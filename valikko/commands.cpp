// The command interpreter and the command table.
#include "commands.h"

#include "editor.h"
#include "lookup.h"
#include "screen.h"

const COMMAND command_table[] = {
    {nullptr, nullptr},
};

int16_t run_commands(char*) { return 0; }
int16_t run_command(char*) { return 1; }
