#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "commands.h"
#include "entry.h"
#include "memory_console.h"
#include "screen.h"

namespace fuzz {

namespace {

// A run must not depend on the wall clock, or a finding would not replay.
std::tm fixed_clock() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 1;
    t.tm_mday = 29;
    t.tm_hour = 23;
    t.tm_min = 20;
    return t;
}

// Digits, letters, Enter, Esc, Backspace, blank and the extended keys in an
// order that walks into sub-menus, answers messages and edits fields.
const uint16_t FIXED_KEYS[] = {
    '1',    '2',    '\r',   '3',    'A',    0x4800, 0x5000, 0x4D00, 0x4B00, 'B',    '\x1b', '4',
    '5',    ' ',    'X',    '\b',   0x4700, 0x4F00, 0x5300, '6',    '\r',   '7',    '8',    '9',
    '0',    'K',    'L',    'M',    '*',    '\x1b', '1',    '\r',   'Q',    '2',    '\x1b', 'E',
    0x3B00, 0x4900, 0x5100, 0x5200, 'Y',    'N',    '\r',   '\x1b', '\x1b', '\x1b',
};

std::vector<std::string>& scratch_files() {
    static std::vector<std::string> files;
    return files;
}

void remove_scratch() {
    for (const std::string& path : scratch_files()) std::remove(path.c_str());
    rmdir(scratch_dir().c_str());
}

}  // namespace

// The run works in the scratch directory, so relative file names in a
// script (RL) find only what the target wrote there.
const std::string& scratch_dir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/valikko-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made || chdir(made) != 0) std::abort();
        return std::string(made);
    }();
    // The file list must outlive the clean-up, so it is made before the
    // clean-up is registered.
    scratch_files();
    static const bool cleanup_registered = std::atexit(remove_scratch) == 0;
    (void)cleanup_registered;
    return dir;
}

std::string write_scratch_file(const std::string& name, const uint8_t* data, size_t size) {
    std::string path = scratch_dir() + "/" + name;
    bool known = false;
    for (const std::string& p : scratch_files()) known = known || p == path;
    if (!known) scratch_files().push_back(path);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

void prepare_console(MemoryConsole& console) {
    set_clock(fixed_clock);
    console.set_shell_enabled(false);
    for (uint16_t key : FIXED_KEYS) console.push_key(key);
    set_console(&console);
}

void finish_run() {
    reset_engine();
    set_console(nullptr);
}

}  // namespace fuzz
