// Runs on a screen in memory.
#include "headless.h"

#include <cstdio>
#include <string>

#include "console/cp437.h"
#include "console/memory_console.h"
#include "program.h"

int run_headless(const char* script, const APP_FUNC* app_funcs, const run_request& run,
                 const headless_request& headless) {
    if (headless.clock && !set_clock_text(headless.clock)) {
        std::fprintf(stderr, "valikko: --clock needs YYYY-MM-DD HH:MM:SS, not '%s'\n",
                     headless.clock);
        return -1;
    }
    MemoryConsole screen;
    screen.set_shell_enabled(!run.dry_run);
    for (uint16_t key : headless.keys) screen.push_key(key);
    run_request request = run;
    request.console = &screen;
    const int status = run_script(script, app_funcs, request);
    if (headless.screen != screen_form::none)
        std::fputs(screen_as_text(screen, headless.screen == screen_form::ansi).c_str(), stdout);
    return status;
}

std::string screen_as_text(const MemoryConsole& screen, bool) {
    std::string out;
    for (int row = 0; row < MemoryConsole::HEIGHT; ++row) {
        std::string line;
        for (int column = 0; column < MemoryConsole::WIDTH; ++column) {
            const unsigned char c = screen.char_at(column, row);
            append_glyph(line, c, Charset::utf8);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}
