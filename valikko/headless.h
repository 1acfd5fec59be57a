// A run on a screen in memory, with no terminal: keys written as text, the
// final screen written out as text (or with its colours as SGR sequences).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/memory_console.h"
#include "run.h"

struct APP_FUNC;

enum class screen_form { none, text, ansi };

struct headless_request {
    std::vector<uint16_t> keys;
    screen_form screen = screen_form::none;
    const char* clock = nullptr;  // YYYY-MM-DD HH:MM:SS, or null: the system clock
};

// Runs the script on an in-memory 80x25 console: no terminal is needed or
// touched, /dev/tty is never read. When the run ends or the keys run out,
// writes the final screen on standard output as `headless.screen` asks
// (nothing after a load error, which has its own line there). The status is
// the run's own; -1 for a clock of the wrong form (a usage error).
//
// A System command that really runs (no dry run) gets no terminal: its
// standard input is /dev/null, its standard output goes to standard error
// (standard output is the screen's), and when one of the program's
// descriptors holds its controlling terminal the program lets go of it
// first, so the command cannot open /dev/tty either.
int run_headless(const char* script, const APP_FUNC* app_funcs, const run_request& run,
                 const headless_request& headless);

// One row of the screen as UTF-8, trailing blanks cut.
std::string screen_row_text(const MemoryConsole& screen, int row);
// The 25 rows, each ended by a line feed: as UTF-8 text with trailing blanks
// cut, or (ansi) with each row's colours as SGR sequences, the full
// attribute at its start and at each change, a reset at its end, and only
// the trailing blanks on black cut.
std::string screen_as_text(const MemoryConsole& screen, screen_form form);
