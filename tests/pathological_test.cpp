// Hostile menu scripts and values: every run must finish within its bounds,
// without reading or writing past a buffer and without leaking. The scripts
// are in tests/pathological/; the large ones are generated here at test time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/memory_console.h"
#include "demo_app.h"
#include "fixed_clock.h"
#include "interp/budget.h"
#include "interp/commands.h"
#include "interp/engine.h"
#include "interp/expand.h"
#include "interp/lookup.h"
#include "interp/menu_loop.h"
#include "interp/scoped_text.h"
#include "run.h"
#include "screen/screen.h"
#include "script/codes.h"
#include "script/loader.h"
#include "test_support.h"
#include "valikko.h"

namespace {

std::string pathological(const char* name) {
    return std::string(SOURCE_DIR) + "/tests/pathological/" + name;
}

std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Keys: each character of the text is one key; extended keys are added with
// the constants above.
std::vector<uint16_t> keys(const std::string& text, std::vector<uint16_t> more = {}) {
    std::vector<uint16_t> out;
    for (unsigned char c : text) out.push_back(c);
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Outcome {
    int16_t result = -1;
    std::vector<std::string> rows;  // trailing blanks removed
    std::size_t keys_left = 0;
    std::vector<std::string> shell_commands;

    bool has_row(const std::string& row) const {
        for (const std::string& r : rows)
            if (r == row) return true;
        return false;
    }
    bool shows(const std::string& text) const {
        for (const std::string& r : rows)
            if (r.find(text) != std::string::npos) return true;
        return false;
    }
    std::string screen() const {
        std::string out;
        for (const std::string& r : rows) out += r + "\n";
        return out;
    }
};

// Runs in a scratch directory of its own, so relative file names in the
// scripts and the marker files of System lines land there.
class PathologicalTest : public ::testing::Test {
   protected:
    void SetUp() override {
        stop_clock_at(7, 3, 1994, 12, 34);
        reset_engine();
    }
    void TearDown() override {
        set_console(nullptr);
        reset_engine();
        set_clock(nullptr);
    }

    std::string scratch(const std::string& name) const { return dir_.path() + "/" + name; }

    void write_file(const std::string& name, const std::string& bytes) const {
        std::ofstream(scratch(name), std::ios::binary) << bytes;
    }

    // One whole run of the script file: load, menu loop until the keys run
    // out or the script ends; the engine is released again afterwards.
    Outcome run(const std::string& path, const std::vector<uint16_t>& key_list,
                bool shell = false) {
        return run_with([&] { return run_menu_file(path.c_str(), demo_app_funcs); }, key_list,
                        shell);
    }
    // The same for a script generated here.
    Outcome run_text(const std::string& text, const std::vector<uint16_t>& key_list,
                     bool shell = false) {
        return run_with([&] { return run_menu_text(text.data(), text.size(), demo_app_funcs); },
                        key_list, shell);
    }

    template <class Run>
    Outcome run_with(Run&& start, const std::vector<uint16_t>& key_list, bool shell) {
        MemoryConsole console;
        console.set_shell_enabled(shell);
        for (uint16_t key : key_list) console.push_key(key);
        set_console(&console);
        Outcome out;
        out.result = start();
        for (int row = 0; row < MemoryConsole::HEIGHT; ++row)
            out.rows.push_back(trimmed(console.row_text(row)));
        out.keys_left = console.keys_left();
        out.shell_commands = console.shell_commands();
        reset_engine();
        set_console(nullptr);
        return out;
    }

    scratch_directory dir_{"patho"};
};

// One checked-in script, the keys it gets and what must hold afterwards.
struct ScriptCase {
    const char* file;
    std::vector<uint16_t> keys;
    int16_t result;
    std::vector<std::string> shown;        // texts somewhere on the screen
    std::vector<std::string> rows;         // whole rows (trailing blanks cut)
    std::vector<std::string> never_shown;  // texts that must not appear
    bool all_keys_used;                    // the run read every key
};

TEST_F(PathologicalTest, CheckedInScriptsFinishWithinBounds) {
    const ScriptCase cases[] = {
        {"self_variables.mnu", keys("1234512345"), 0, {"Itseviittaukset"}, {}, {}, true},
        {"self_sections.mnu", keys("12341234"), 0, {"Lopetus", "xy"}, {}, {}, true},
        // 0 chooses Lopetus, which ends the run before the last keys.
        {"self_sections.mnu", keys("0123"), 0, {"Lopetus"}, {}, {}, false},
        {"message0_header.mnu",
         keys("1\r2 3 1\x1b"),
         0,
         {"Otsikko nolla", "Alku", "Kaikki M-alkuiset"},
         {},
         {},
         true},
        {"message0_header.mnu", keys("4"), 0, {}, {}, {}, true},
        {"pf_formats.mnu",
         keys("1"),
         0,
         // A width or precision that asks for more than the 1999 characters
         // of the buffer is cut there: the row shows only its start.
         {"prec:2.5000000000"},
         {"n:.", "ss:.", "star:.", "wide:", "long:.", "pos:.", "wrongtype:.", "wrongreal:.",
          "two:.", "self:@PFc self;%s@.", "pct:100% 42.", "okint:<   42>.", "okreal:<2.50>.",
          "okstr:<teksti>.", "nul:(null)."},
         {},
         true},
        {"long_values.mnu",
         keys("12x\r3y\r4") + keys("", {KEY_HOME, KEY_DEL, KEY_RIGHT, KEY_LEFT}) + keys("z\r5") +
             keys("2", {KEY_ESC}) + keys("1"),
         0,
         {"Pitkat", "abcdefghij"},
         {},
         {},
         true},
        {"nested_parens.mnu", keys("12341234"), 0, {"Sulut"}, {}, {}, true},
        {"nul_bytes.mnu", keys("1234\r"), 0, {"Nollat", "Eka"}, {}, {"piilossa"}, true},
        {"odd_bytes.mnu", keys("1234567\\"), 0, {"Raakakoodit", "[ei otsikko]"}, {}, {}, true},
        {"sizes.mnu", keys("1x\r2y\r34z\r56") + keys("0"), 0, {"Koot"}, {}, {}, true},
        {"stack_args.mnu",
         keys("1111111111112345") + keys("3222222222222") + keys("4515"),
         0,
         {"Alku"},
         {},
         {},
         true},
        {"screen_extremes.mnu", keys("12345670"), 0, {"Loppu"}, {}, {}, true},
        {"readline.mnu", keys("12341234") + keys("0"), 0, {"Tiedostot"}, {}, {}, true},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome out = run(pathological(c.file), c.keys);
        EXPECT_EQ(c.result, out.result);
        if (c.all_keys_used) {
            EXPECT_EQ(0u, out.keys_left);
        }
        for (const std::string& text : c.shown)
            EXPECT_TRUE(out.shows(text)) << "expected \"" << text << "\" on\n" << out.screen();
        for (const std::string& row : c.rows)
            EXPECT_TRUE(out.has_row(row)) << "expected the row \"" << row << "\" on\n"
                                          << out.screen();
        for (const std::string& text : c.never_shown)
            EXPECT_FALSE(out.shows(text)) << "did not expect \"" << text << "\" on\n"
                                          << out.screen();
    }
}

// --- Generated scripts -----------------------------------------------------

// 300 sections of 25 items, every line 299 characters; each section's items
// lead on to the next section.
std::string full_script(int sections) {
    std::string script = "Suurin sallittu skripti\n";
    for (int s = 0; s < sections; ++s) {
        char name[16];
        char next[16];
        std::snprintf(name, sizeof name, "[S%03d]", s);
        std::snprintf(next, sizeof next, "[S%03d]", (s + 1) % sections);
        std::string header = s == 0 ? "[]" : name;
        header += " ";
        script += header + std::string(SCRIPT_LINE_SIZE - 1 - header.size(), 'h') + "\n";
        for (int i = 1; i < MAX_ITEMS; ++i) {
            const std::string tail =
                std::string("|") + static_cast<char>('A' + i % 26) + "1|" + next;
            // Longer than a line may be: the loader keeps 299 characters,
            // so the action loses its end on the last items.
            const int text_length = i < 20 ? SCRIPT_LINE_SIZE - 1 - static_cast<int>(tail.size())
                                           : SCRIPT_LINE_SIZE + 50;
            script += std::string(text_length, static_cast<char>('a' + i % 26)) + tail + "\n";
        }
    }
    return script;
}

TEST_F(PathologicalTest, ThreeHundredSectionsOfTwentyFiveLongItems) {
    // Twelve steps down pass the ten places of the section stack.
    const Outcome out = run_text(full_script(MAX_MENUS), keys(std::string(12, '1') + "\r\r" + "1"));
    EXPECT_EQ(0, out.result);
    EXPECT_EQ(0u, out.keys_left);
    EXPECT_TRUE(out.shows(std::string(79, 'h'))) << out.screen();
}

TEST_F(PathologicalTest, ThreeHundredAndFirstSectionStopsTheLoad) {
    const Outcome out = run_text(full_script(MAX_MENUS + 1), keys("1"));
    EXPECT_EQ(2, out.result);
    EXPECT_EQ(1u, out.keys_left);  // nothing ran
}

// Deterministic bytes (a linear congruential generator), so a failure
// replays.
std::string binary_bytes(std::size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed;
    for (char& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST_F(PathologicalTest, TenMegabyteBinaryFileAsAScript) {
    const Outcome out = run_text(binary_bytes(10 * 1024 * 1024, 12345),
                                 keys("123abc\r ", {KEY_ESC, KEY_LEFT, KEY_RIGHT}));
    // The bytes hold more than 300 section headers.
    EXPECT_EQ(2, out.result);
}

TEST_F(PathologicalTest, TenMegabyteBinaryFileAsAScriptOfFewHeaders) {
    // Every '[' and its internal code replaced: one section, whose items are
    // ten megabytes of lines cut at 299 characters, 25 kept.
    std::string bytes = binary_bytes(10 * 1024 * 1024, 777);
    for (char& b : bytes)
        if (b == '[' || static_cast<unsigned char>(b) == CODE_NAME_OPEN) b = 'x';
    const Outcome out =
        run_text("[] Binaari\n" + bytes, keys("123abc\r ", {KEY_ESC, KEY_LEFT, KEY_RIGHT}));
    EXPECT_EQ(0, out.result);
}

// RL gives up on a first line without an end within 64 KiB: such a file
// holds no line, and the variable keeps its value.
TEST_F(PathologicalTest, TenMegabyteLineReadIntoAVariable) {
    write_file("long_line.txt", std::string(10 * 1024 * 1024, 'a') + "\nsecond\n");
    write_file("binary.bin", binary_bytes(10 * 1024 * 1024, 99));
    const Outcome out = run_text(
        "[v]=kept|79\n"
        "[w]=|200\n"
        "[] Rivi\n"
        "@RL long_line.txt;v@@v@|1|@RL binary.bin;w@\n"
        "w @w@|2|\n",
        keys("12"));
    EXPECT_EQ(0, out.result);
    EXPECT_TRUE(out.shows("kept")) << out.screen();
    EXPECT_FALSE(out.shows("aaaa")) << out.screen();
}

// Every item of a self-showing section runs commands whose values double
// themselves: each command may use its whole budget of lookups, and the
// display budget lets thousands of such items run before the first key.
std::string lookup_storm_script(int extra_sections) {
    std::string script = "[s]=(s)(s)|40\n[] Alku @[W]@\nx|1|\n[W]\n";
    std::string item = "@[W]@";
    while (item.size() + 5 <= SCRIPT_LINE_SIZE - 1) item += "@(s)@";
    for (int i = 0; i < MAX_ITEMS; ++i) script += item + "\n";
    for (int i = 0; i < extra_sections; ++i) script += "[P" + std::to_string(i) + "]\n";
    return script;
}

TEST_F(PathologicalTest, LookupsBetweenTwoKeysAreBounded) {
    for (int extra : {0, 290}) {
        SCOPED_TRACE(extra);
        const Outcome out = run_text(lookup_storm_script(extra), keys("11"));
        EXPECT_EQ(0, out.result);
        EXPECT_EQ(0u, out.keys_left);
        EXPECT_TRUE(out.has_row("x")) << out.screen();
    }
}

// RL reads the first line of a file; a device without line ends, or a pipe
// nobody writes to, must not stop the program.
TEST_F(PathologicalTest, ReadLineFromFilesWithoutEnd) {
    ASSERT_EQ(0, mkfifo(scratch("fifo").c_str(), 0600));
    const Outcome out = run_text(
        "[v]=alku|79\n"
        "[] Laitteet\n"
        "@RL /dev/zero;v@@v@|1|\n"
        "@RL fifo;v@@v@|2|\n"
        "@RL /dev/urandom;v@@v@|3|\n",
        keys("123"));
    EXPECT_EQ(0, out.result);
    EXPECT_EQ(0u, out.keys_left);
    EXPECT_TRUE(out.shows("Laitteet")) << out.screen();
}

// --- Values that bring shell syntax into System lines --------------------

TEST_F(PathologicalTest, SystemValuesRunNothingButTheScriptsCommand) {
    struct Value {
        const char* set;       // how the script sets v
        std::string expected;  // what v holds, and what the command must print
    };
    const Value values[] = {
        {"=v;\\; touch m_semi", "; touch m_semi"},
        {"=v;$\\(touch m_subst\\)", "$(touch m_subst)"},
        {"=v;`touch m_tick`", "`touch m_tick`"},
        {"=v;x \\| touch m_pipe", "x | touch m_pipe"},
        {"=v;> m_redir", "> m_redir"},
        {"=v;'\"' \\\\ $HOME", "'\"' \\ $HOME"},
        {"RL values.txt;v", "x'; touch m_quote; echo '"},
    };
    write_file("values.txt", "x'; touch m_quote; echo '\n");
    std::string script = "[ret]=|6\n[v]=|120\n[] Komennot\n";
    std::string keys_pressed;
    int n = 0;
    for (const Value& v : values) {
        ++n;
        script += std::to_string(n) + "|" + std::to_string(n) + "|@" + v.set +
                  "@@System printf %s (v) >out" + std::to_string(n) + "@\n";
        keys_pressed += std::to_string(n);
    }
    const Outcome out = run_text(script, keys(keys_pressed), true);
    EXPECT_EQ(0, out.result);
    EXPECT_EQ(std::size(values), out.shell_commands.size());
    n = 0;
    for (const Value& v : values) {
        ++n;
        SCOPED_TRACE(v.set);
        std::ifstream file(scratch("out" + std::to_string(n)), std::ios::binary);
        std::stringstream printed;
        printed << file.rdbuf();
        EXPECT_EQ(v.expected, printed.str());
    }
    // No value is ever part of the line the shell parses.
    for (const std::string& line : out.shell_commands)
        EXPECT_EQ(std::string::npos, line.find("touch")) << line;
    for (const char* marker : {"m_semi", "m_subst", "m_tick", "m_pipe", "m_redir", "m_quote"})
        EXPECT_NE(0, access(scratch(marker).c_str(), F_OK)) << marker << " was created";
}

// --- The engine's texts directly -------------------------------------------

std::string repeated(unsigned char c, int n) {
    return std::string(static_cast<std::size_t>(n), static_cast<char>(c));
}

// Runs one command text as an item would (script characters turned into
// the internal codes first).
void run_script_text(const std::string& text) {
    std::string coded = text;
    decode_script_line(coded.data());
    coded.resize(std::strlen(coded.c_str()));
    run_commands(coded.data());
}

TEST_F(PathologicalTest, ValuesOfNineHundredNinetyNineCharacters) {
    MENU_RUN run_state{nullptr, 0, demo_app_funcs};
    ASSERT_EQ(0,
              load_menu_file(pathological("long_values.mnu").c_str(), &run_state, demo_app_funcs));
    MemoryConsole console;
    console.set_shell_enabled(false);
    set_console(&console);
    const std::string letters = "abcdefghij";
    std::string full;
    while (full.size() < 999) full += letters;
    full.resize(999);

    // Through the script a value gets at most what is left of the 999
    // characters of the expanded command after "=v;".
    run_script_text("@=v;(w)(w)(w)(w)(w)@");
    EXPECT_EQ(full.substr(0, 996), std::string(get_var("v")));
    // An application can store all 999.
    ASSERT_EQ(0, set_var("v", (full + "more").c_str()));
    EXPECT_EQ(full, std::string(get_var("v")));
    run_script_text("@=v;(v)(v)(v)@");
    EXPECT_EQ(full.substr(0, 996), std::string(get_var("v")));
    ASSERT_EQ(0, set_var("v", full.c_str()));
    const std::string reference = std::string(1, static_cast<char>(CODE_REF_OPEN)) + "v" +
                                  static_cast<char>(CODE_REF_CLOSE) + "tail";
    heap_text expanded(expand_text(reference.c_str()));
    EXPECT_EQ(full, std::string(expanded.get()));  // the tail does not fit any more

    // A declared length of 0 leaves no value buffer, so no variable.
    run_script_text("@=small;(v)@");
    EXPECT_EQ(nullptr, get_var("small"));
    run_script_text("@RL (v);v@");  // a file name of 999 characters opens nothing
    EXPECT_EQ(full, std::string(get_var("v")));

    run_script_text("@Goto 0,3@@PFc v;%s@");
    EXPECT_EQ(full.substr(0, MemoryConsole::WIDTH), console.row_text(3));
    set_console(nullptr);
}

TEST_F(PathologicalTest, ThousandNestedReferences) {
    const std::string script = "[x]=arvo|10\n[] Alku\n";
    MENU_RUN run_state{nullptr, 0, demo_app_funcs};
    ASSERT_EQ(0, load_menu_text(script.data(), script.size(), &run_state, demo_app_funcs));
    MemoryConsole console;
    console.set_shell_enabled(false);
    set_console(&console);

    struct Case {
        const char* name;
        std::string text;
        std::string expanded;
    };
    const std::string open = repeated(CODE_REF_OPEN, 1000);
    const std::string close = repeated(CODE_REF_CLOSE, 1000);
    const Case cases[] = {
        // The outer body is far longer than a variable name can be.
        {"balanced", "a" + open + "x" + close + "b", "ab"},
        {"never closed", "a" + open + "x", "a"},
        {"only closing codes", close, close.substr(0, EXPAND_BUFFER_SIZE - 1)},
        // 39 levels inside one name of fewer than 79 characters: each level
        // looks up the name inside it.
        {"deep but short",
         "<" + repeated(CODE_REF_OPEN, 39) + "x" + repeated(CODE_REF_CLOSE, 39) + ">", "<>"},
        {"one level", "<" + repeated(CODE_REF_OPEN, 1) + "x" + repeated(CODE_REF_CLOSE, 1) + ">",
         "<arvo>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heap_text expanded(expand_text(c.text.c_str()));
        ASSERT_NE(nullptr, expanded.get());
        EXPECT_EQ(c.expanded, std::string(expanded.get()));

        // The same text as a command and as item text with a command.
        std::string command =
            static_cast<char>(CODE_COMMAND) + c.text + static_cast<char>(CODE_COMMAND);
        const std::string before = command;
        run_commands(command.data());
        EXPECT_EQ(before, command);
    }
    const std::string balanced = open + close;
    EXPECT_EQ(balanced.c_str() + balanced.size() - 1,
              find_closing(balanced.c_str(), CODE_REF_CLOSE));
    EXPECT_EQ(open.c_str() + open.size(), find_closing(open.c_str(), CODE_REF_CLOSE));
}

}  // namespace
