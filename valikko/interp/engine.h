// The engine's mutable state, in one place with one reset: the
// interpreter's, the screen layer's (one member, which that layer reaches
// through screen_memory()) and the work space of calls that need more than
// their stack. The application interface keeps its context-free functions;
// they all work on this state.
//
// screen_memory() is declared in screen/ and defined here, with the state:
// the one call from a layer to one above it, which the layer test names.
// The screen layer's functions take no state, and one reset makes the
// screen's part anew with the rest.
//
// Every member starts as zero bytes, so the state lies in .bss: nothing is
// done for it at start, and a large buffer costs nothing until a call uses
// it.
//
// Outside it: what a console holds (the screen layer's stand-in console
// too); the process's own owners in console/ (the terminal, the running
// command, the audit log), whose signal handlers and open files need static
// storage of their own; values computed once and constant after
// (console/cp437.cpp, script/codes.cpp, console/terminal/terminfo.cpp);
// NO_TEXT's storage, never written; and the result buffers of the command
// handlers that the script language describes (Pvm, Kello, T), each beside
// its handler.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "script/script.h"

constexpr int ARG_SLOTS = 10;
constexpr int ARG_SIZE = 50;  // at most 49 characters

// RL reads the first line of a file; when that line has no end within this
// many bytes, the file holds no line RL can use and it does nothing. So a
// file without line ends costs this much reading whatever its size.
constexpr std::size_t FIRST_LINE_LIMIT = 64 * 1024;
// Room for the longest path the system takes, the extension and the
// terminator.
constexpr int FILE_NAME_SIZE = PATH_MAX + 8;
constexpr int LOAD_ERROR_SIZE = 80;

// The clock that Kello and Pvm read: the local time now, broken down.
using clock_func = std::tm (*)();

// What the program was started as and asked for: set once at start, kept
// by a reset.
struct run_settings {
    const char* program = nullptr;  // the program's name in diagnostics; null: valikko
    bool application = false;       // an application's own program, checking its own table
    bool restricted = false;        // a menu shell: see docs "A menu as a login shell"
    bool dry_run = false;           // System commands are told, not run
    // What a dry run tells each line to (null: standard error, as
    // "valikko: would run: LINE"): the line as the shell would get it, each
    // value in its place, in the user's charset.
    void (*would_run)(const std::string& line) = nullptr;
    long idle_seconds = 0;          // the run ends after this long without a key; 0: never
    bool time_fixed = false;        // --clock: the date and clock commands show fixed_time
    std::tm fixed_time{};
};

struct engine_state {
    // The loaded script, the current section and the section stack.
    MENU_TABLE table{};
    // The call arguments 0-9, shared by every lookup; written through set_argument.
    char arg_slots[ARG_SLOTS][ARG_SIZE]{};
    bool exit_requested = false;
    int16_t exit_code = 0;  // what Exit gave, once exit_requested

    // Bounds on work between two key reads (see budget.h).
    long budget_keys = 0;  // screen.keys when the counts below started
    long lookups = 0;
    long comparisons = 0;
    long displays = 0;
    int display_depth = 0;
    // Header sections being shown as headers right now.
    std::vector<MENU*> active_headers;
    // Nested expansions, and the variable lookups the outermost one has left.
    int expansion_depth = 0;
    long expansion_lookups_left = 0;

    // The codes of the I command whose editing is running; none outside it.
    const char* filter_codes = nullptr;
    // Installed by set_clock (null: the system clock); a reset keeps it.
    clock_func clock = nullptr;
    run_settings settings;

    // The cursor, the mirror, the keys read and the console.
    screen_state screen;

    // Texts handed back that the next call overwrites.
    char one_char_text[2]{};
    char derived_name[FILE_NAME_SIZE]{};  // open_menu_file's name with its extension
    char load_error_text[LOAD_ERROR_SIZE]{};

    // Work space too large for the stack of the call that needs it: RL's
    // view of a file's start, where its first line is looked for. Last, so
    // that the members above share their pages.
    char first_line_head[FIRST_LINE_LIMIT + 1]{};
};

engine_state& engine();
// The program's name, as diagnostics begin: "valikko" or the application's.
const char* program_name();
inline MENU_TABLE& menu_table() {
    return engine().table;
}

// Frees the loaded script and puts every piece of the state back to the
// program's start (the clock, the settings and the console stay as
// installed), the console's attribute too.
void reset_engine_state();
// Frees the loaded script only.
void release_menu_table();
