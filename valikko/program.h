// The program's command line: its options, what the program says of
// itself, and the mode it runs in (a menu on the terminal, a menu shell, a
// check, a run on a screen in memory, tests).
#pragma once

#include <cstdint>

#include "valikko.h"

// The command line of valikko, or of an application's own program when
// `program` says who it is and which options of its own it takes.
int16_t run_program(int argc, char** argv, const APP_FUNC* app_funcs,
                    const APP_PROGRAM* program = nullptr);

// Exit statuses besides 0 and the load codes 1-3 (docs/valikko.1 lists all).
constexpr int EXIT_TERMINAL = 4;  // the terminal cannot show the menu
constexpr int EXIT_IDLE = 5;      // no key for the idle time
constexpr int EXIT_USAGE = 64;
// With --exit-code: the run waited for no key (an empty script, no start
// section, nothing to choose), or the keys ran out before Exit.
constexpr int EXIT_NO_KEY_WAITED = 65;
constexpr int EXIT_KEYS_ENDED = 66;
