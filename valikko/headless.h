// A run on a screen in memory, with no terminal: keys written as text, the
// final screen written out as text (or with its colours as SGR sequences).
#pragma once

#include <cstdint>
#include <vector>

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
// writes the final screen on standard output as `headless.screen` asks.
// The status is the run's own; -1 for a clock of the wrong form (a usage
// error).
int run_headless(const char* script, const APP_FUNC* app_funcs, const run_request& run,
                 const headless_request& headless);

// The console's 25 rows as UTF-8 text, trailing blanks cut, each ended by
// a line feed; with ansi, each change of colour as an SGR sequence.
class MemoryConsole;
std::string screen_as_text(const MemoryConsole& screen, bool ansi);
