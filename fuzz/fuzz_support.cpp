/*
 * Sets up, watches and clears away an engine run for the fuzz targets. A target prepares its
 * console first, runs the engine, checks the state and only then finishes, because finishing
 * resets the state that the check looks at. During the run the console measures the time since the
 * last key read: a slow run is ended at a key read, an endless drawing in a write. Scratch files
 * are kept in a list shared by the function that makes them and the clean-up at exit.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/support/fixed_clock.h"
#include "console/memory_console.h"
#include "interp/budget.h"
#include "interp/commands.h"
#include "interp/engine.h"
#include "interp/lookup.h"
#include "run.h"
#include "screen/screen.h"
#include "script/codes.h"
#include "script/loader.h"

namespace fuzz {

namespace {

// Digits, letters, Enter, Esc, Backspace, blank and the extended keys in an
// order that walks into sub-menus, answers messages and edits fields. Kept
// short: a hostile script may legitimately spend its whole display budget on
// every key.
const uint16_t FIXED_KEYS[] = {
    '1', '2', '\r', '3',    'A',    0x4800, 0x4B00, 'x', '\b', 0x5300, '\x1b', '4', '5', ' ',
    'L', '6', '\r', 0x4D00, 0x4700, '9',    '0',    '*', 'K',  '\x1b', 'E',    'Y', '2', '\r',
};

std::vector<std::string>& scratch_files() {
    static std::vector<std::string> files;
    return files;
}

// The files go first, since rmdir removes only an empty directory.
void remove_scratch() {
    for (const std::string& path : scratch_files()) std::remove(path.c_str());
    rmdir(scratch_dir().c_str());
}

}  // namespace

const std::string& scratch_dir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/valikko-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        return std::string(made);
    }();
    // The file list must outlive the clean-up, so it is made before the
    // clean-up is registered.
    scratch_files();
    // The static makes the registration happen once. The directory name and the list are both
    // complete by now, so they are destroyed only after the clean-up has run.
    static const bool cleanup_registered = std::atexit(remove_scratch) == 0;
    (void)cleanup_registered;
    return dir;
}

std::string scratch_file(const std::string& name) {
    std::string path = scratch_dir() + "/" + name;
    bool known = false;
    // A name used again is emptied by O_TRUNC below but listed only once.
    for (const std::string& p : scratch_files()) known = known || p == path;
    if (!known) scratch_files().push_back(path);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    close(fd);
    return path;
}

// The first key's time counts from the start of the run. key_started_ copies run_started_, so
// run_started_ must stay declared before it.
PatientConsole::PatientConsole(seconds soft_per_key, seconds soft_per_run, seconds hard_per_key)
    : run_started_(clock::now()),
      key_started_(run_started_),
      soft_per_key_(soft_per_key),
      soft_per_run_(soft_per_run),
      hard_per_key_(hard_per_key) {}

void PatientConsole::write(const char* text, std::size_t length) {
    if (clock::now() - key_started_ > hard_per_key_) {
        std::fprintf(stderr, "fuzz: a key is still drawing after %.0f s: its work is unbounded\n",
                     hard_per_key_.count());
        std::abort();
    }
    MemoryConsole::write(text, length);
}

uint16_t PatientConsole::read_key() {
    const clock::time_point now = clock::now();
    // With the default limits, a key that took 1.4 s ends the run at this read, and so do nine
    // keys of 0.95 s each, 8.55 s together.
    if (now - key_started_ > soft_per_key_ || now - run_started_ > soft_per_run_) {
        std::fprintf(stderr, "fuzz: a slow key (%.1f s) or run (%.1f s); the run ends there\n",
                     seconds(now - key_started_).count(), seconds(now - run_started_).count());
        throw input_ended();
    }
    key_started_ = now;
    return MemoryConsole::read_key();
}

void prepare_console(MemoryConsole& console) {
    // A run must not depend on the wall clock, or a finding would not replay.
    stop_clock_at(29, 2, 2024, 23, 20);
    console.set_shell_enabled(false);
    for (uint16_t key : FIXED_KEYS) console.push_key(key);
    // The engine is given a pointer to the caller's console, so finish_run must be called before
    // that console goes out of scope.
    set_console(&console);
}

namespace {

void broken(const char* what) {
    std::fprintf(stderr, "fuzz: engine state broken: %s\n", what);
    std::abort();
}

}  // namespace

void check_engine_state() {
    const MENU_TABLE& table = menu_table();
    if (table.depth < 0 || table.depth > MENU_STACK_SIZE) broken("section stack depth");
    // The column may equal the width, one past the last cell, but the row must stay below the
    // height.
    if (cursor_x() < 0 || cursor_x() > screen_width()) broken("cursor column");
    if (cursor_y() < 0 || cursor_y() >= screen_height()) broken("cursor row");
    if (!table.menus) return;
    for (int i = 0; i < table.count; ++i) {
        const MENU* section = table.menus[i];
        if (section->count < 0 || section->count > MAX_ITEMS) broken("item count");
        // Only variables have a value to check, and it is in their first item.
        if (!type_in_set(variable_types, section->type) || section->count == 0) continue;
        const MENU_ITEM& value = section->items[0];
        // The shared empty text is not a buffer of the variable's own, so its size is not checked.
        if (value.text == NO_TEXT) continue;
        // The size is tested first, so memchr never gets a zero or negative one; the terminator
        // must lie within those bytes.
        if (value.size < 1 || std::memchr(value.text, 0, value.size) == nullptr)
            broken("a value runs past its buffer");
    }
    if (NO_TEXT[0] != 0) broken("the shared empty text was written");
}

void finish_run() {
    reset_engine();
    set_console(nullptr);
}

}  // namespace fuzz
