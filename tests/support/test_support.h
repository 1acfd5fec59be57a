// Helpers that the engine's tests share: script text in internal codes,
// fixtures, scripts loaded from memory, temporary files, values and screen
// text, the built program run in a directory, and a test fixture with a
// fresh engine drawing on a MemoryConsole.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "console/memory_console.h"
#include "run.h"
#include "screen/screen.h"
#include "valikko.h"

// A text in the internal codes, as the loader stores script text.
std::string coded(std::string text);

// The path of a file in tests/fixtures.
std::string fixture(const char* name);

// The whole file's bytes (none when it cannot be read).
std::string read_file(const std::string& path);

// The variable's value, "<none>" when there is no such variable.
std::string value_of(const char* name);

// The screen without its trailing empty rows.
std::string screen_text(const MemoryConsole& screen);

// Whether the text stands anywhere on the screen.
bool shows(const MemoryConsole& screen, const std::string& text);

// Writes the bytes to a new file of this test process's own (tests run as
// processes side by side) and returns its path; the file is removed when the
// process ends. The stem tells whose it is. For a test about files: a script
// to load is loaded from memory.
std::string write_temp_file(const std::string& stem, const std::string& bytes,
                            const std::string& suffix = ".mnu");

// Writes the bytes to the file, making the directories it lies in.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// What a command gave: its exit status (-1 when it did not exit), what it
// wrote on standard output and on standard error.
struct program_result {
    int status;
    std::string out;
    std::string err;
};

// Runs the shell command line in the directory, its standard input a file
// there (.in) that holds `input`, its standard error caught in another
// (.err): no terminal anywhere.
program_result run_in_directory(const std::filesystem::path& dir, const std::string& command,
                                const std::string& input = "");

// Loads the script file; the test fails when it does not load.
void load_script_file(const std::string& path, const APP_FUNC* apps = nullptr);

// Loads the script text from memory, as a file holding it would load; the
// test fails when it does not load.
void load_text(const std::string& text, const APP_FUNC* apps = nullptr);

// A fresh engine, then the script text.
void load_fresh_text(const std::string& text);

// Every record of a loaded table, byte for byte (the internal codes too):
// each section's name, type and counts, then its items.
std::string table_records(const MENU_TABLE& table);

// An environment variable set (or, for a null value, unset) while the object
// lives, and as it was afterwards.
class scoped_env {
   public:
    scoped_env(const char* name, const char* value);
    ~scoped_env();
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

   private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// A directory of the test's own, the working directory while the object
// lives (relative names in scripts and System lines land there); removed
// with everything in it afterwards, and the old working directory back.
class scratch_directory {
   public:
    explicit scratch_directory(const std::string& stem);
    ~scratch_directory();
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;
    const std::string& path() const { return path_; }

   private:
    std::string path_;
    std::string previous_;
};

// A fresh engine drawing on its own MemoryConsole, and none left after.
class EngineTest : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_engine();
        set_console(&screen);
    }
    void TearDown() override {
        reset_engine();
        set_console(nullptr);
    }

    MemoryConsole screen;
};
