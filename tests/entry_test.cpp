// Program entry: deriving and opening the script file, load errors, calling
// application functions, and the program's exit statuses and output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/memory_console.h"
#include "interp/engine.h"
#include "run.h"
#include "screen/screen.h"
#include "script/codes.h"
#include "script/loader.h"
#include "test_support.h"
#include "valikko.h"

namespace fs = std::filesystem;

namespace {

// Returns a new empty directory under the test temp directory. The process id keeps test programs
// running at the same time apart, and the counter keeps calls within one process apart even when
// they pass the same stem. remove_all clears what an earlier process with the same id may have
// left. The caller removes the directory when done.
fs::path fresh_dir(const std::string& stem) {
    static int serial = 0;
    fs::path dir = fs::path(testing::TempDir()) / ("core_entry_" + std::to_string(getpid()) + "_" +
                                                   stem + std::to_string(serial++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Sections are numbered from 1, so sections(301) ends with [S301]. The tests below load that
// script to get code 2 and expect [S300] to be named, the last section that still fitted.
std::string sections(int count) {
    std::string script;
    for (int i = 1; i <= count; ++i) script += "[S" + std::to_string(i) + "]\nx|1\n";
    return script;
}

// Engine state outlives a single test, so it is reset after every test here. A fixture that
// overrides TearDown must call this one itself, as OpenMenuFileTest does.
class EntryTest : public testing::Test {
   protected:
    void TearDown() override { reset_engine(); }
};

// ---------------------------------------------------------------------------
// Deriving the file name

class OpenMenuFileTest : public EntryTest {
   protected:
    void SetUp() override {
        // The names with backslashes are single file names on this platform, not paths:
        // D:\MENUS\OTHER.mnu lies directly in dir_. That lets the cases tell a name opened as
        // given from one cut down to its base name.
        dir_ = fresh_dir("open");
        // Each file holds its own path relative to the directory.
        for (const char* name :
             {"x.mnu", "sub/x.mnu", "sub/y.mnu", "demo.txt", "A.Exe", "prog.mnu", "bin/prog.mnu",
              "bin/only.mnu", "dotted.d/z.mnu", "plain", "x.mn", "sub/.hidden", "VALIKKO.mnu",
              "D:\\MENUS\\VALIKKO.mnu", "D:\\MENUS\\OTHER.mnu", "..\\y.mnu"})
            write_file(dir_ / name, name);
        // The current directory belongs to the whole process, so the old one is kept and restored
        // for the tests that run later.
        old_dir_ = fs::current_path();
        fs::current_path(dir_);
    }
    // The order matters: the process first leaves dir_, then the directory is deleted, and the
    // engine is reset last through the base class, whose TearDown this override would otherwise
    // replace.
    void TearDown() override {
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
        EntryTest::TearDown();
    }
    fs::path dir_;
    fs::path old_dir_;
};

// c is an int so that the byte 0xFF stays distinct from EOF. The file is left open for the caller
// to close.
std::string read_all(FILE* file) {
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
}

// Comparing the content of the opened file with its own relative path shows which file was chosen,
// which matters where two share a base name, such as x.mnu and sub/x.mnu.
TEST_F(OpenMenuFileTest, DerivesAndOpensTheName) {
    // Climbs out of the directory and back in by its name, so the route holds full stops that do
    // not belong to the last component and must not count as an extension.
    std::string parent_route = "../" + dir_.filename().string() + "/sub/y";
    // Starts at 1 character and grows by 2 until it reaches 121; with /sub/y added it is 127
    // characters long and still leads to sub/y in the current directory.
    std::string long_route = ".";
    while (long_route.size() < 120) long_route += "/.";
    long_route += "/sub/y";
    const std::string too_long = std::string(5000, 'x');
    struct Case {
        std::string name;
        const char* ext;
        const char* opened;  // content of the file opened, or null
        const char* base;    // the base name handed back
    };
    const std::vector<Case> cases = {
        {"x", ".mnu", "x.mnu", "x.mnu"},
        {"sub/x", ".mnu", "x.mnu", "x.mnu"},  // the base name in the current directory wins
        {"sub/y", ".mnu", "sub/y.mnu", "y.mnu"},
        {"sub\\x", ".mnu", "x.mnu", "x.mnu"},
        {"D:\\MENUS\\VALIKKO", ".mnu", "VALIKKO.mnu", "VALIKKO.mnu"},
        {"D:\\MENUS\\OTHER", ".mnu", "D:\\MENUS\\OTHER.mnu", "OTHER.mnu"},
        {"..\\x", ".mnu", "x.mnu", "x.mnu"},  // the base name has no full stop
        {"..\\y", ".mnu", "..\\y.mnu", "y.mnu"},
        {"./sub/y", ".mnu", "sub/y.mnu", "y.mnu"},  // a dotted directory is no extension
        {parent_route, ".mnu", "sub/y.mnu", "y.mnu"},
        {"dotted.d/z", ".mnu", "dotted.d/z.mnu", "z.mnu"},
        {"demo.txt", ".mnu", "demo.txt", "demo.txt"},
        {"demo", ".mnu", nullptr, nullptr},
        {"A.Exe", ".mnu", "A.Exe", "A.Exe"},
        // .exe is cut from the program's own name only: a script's name is
        // used as given.
        {"prog.exe", ".mnu", nullptr, nullptr},
        {"bin/only.exe", ".mnu", nullptr, nullptr},
        {"C:only", ".mnu", nullptr, nullptr},
        {"plain", nullptr, "plain", "plain"},
        {"x", nullptr, nullptr, nullptr},
        {"sub", nullptr, nullptr, nullptr},  // a directory holds no script
        {"sub/.hidden", ".mnu", "sub/.hidden", ".hidden"},
        {long_route, ".mnu", "sub/y.mnu", "y.mnu"},  // longer than 99 characters, not cut
        {too_long, ".mnu", nullptr, nullptr},        // longer than the system takes: refused
        {"", ".mnu", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A value that is neither null nor a real string: if the call failed without writing to
        // base, the null check below would catch it. It must never be read through.
        char* base = reinterpret_cast<char*>(1);
        FILE* file = open_menu_file(c.name.c_str(), c.ext, "rt", &base);
        if (!c.opened) {
            EXPECT_EQ(file, nullptr) << c.name;
            EXPECT_EQ(base, nullptr) << c.name;
            // Reached with an open file only when the expectation above has failed; closing it
            // keeps that failure from leaking a stream into the remaining cases.
            if (file) std::fclose(file);
            continue;
        }
        // An assertion rather than an expectation, because read_all would pass a null stream to
        // fgetc. It ends the test at once, and TearDown still restores the directory.
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(read_all(file), c.opened) << c.name;
        std::fclose(file);
        // The base name is read after fclose, so it has to outlive the stream.
        ASSERT_NE(base, nullptr) << c.name;
        EXPECT_STREQ(base, c.base) << c.name;
    }
    // With a null name the call gives null, and here it is also given no place to store a base
    // name.
    EXPECT_EQ(open_menu_file(nullptr, ".mnu", "rt", nullptr), nullptr);
}

// A name with a forward slash is kept as it is apart from a final .exe. One without, even with
// backslashes, is searched for in PATH, and failing that is placed in the directory of the running
// program. The extension is cut in either case of letters: VALIKKO.EXE becomes VALIKKO.
TEST_F(EntryTest, OwnScriptNameFollowsTheNameTheProgramWasStartedBy) {
    fs::path dir = fresh_dir("own");
    fs::create_directories(dir / "bin");
    write_file(dir / "bin" / "admin", "#!/bin/sh\n");
    // The file is made executable so that it can pass for a program in the PATH search.
    fs::permissions(dir / "bin" / "admin", fs::perms::owner_all);
    // The function runs inside the test program, so the fallback directory is that of the test
    // binary, read from the Linux /proc link.
    const std::string resolved = fs::read_symlink("/proc/self/exe").parent_path().string();
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    // The first entry does not exist, so admin is found only if the search goes on past a failed
    // entry.
    setenv("PATH", ("/nonexistent:" + (dir / "bin").string()).c_str(), 1);
    struct Case {
        std::string argv0;
        std::string name;
    } cases[] = {
        {"/opt/menus/admin", "/opt/menus/admin"},
        {"./valikko", "./valikko"},
        {"bin/prog.exe", "bin/prog"},
        {"D:\\MENUS\\VALIKKO.EXE", resolved + "/D:\\MENUS\\VALIKKO"},
        {"admin", (dir / "bin").string() + "/admin"},  // found through PATH
        {"nosuchprogram", resolved + "/nosuchprogram"},
    };
    for (const Case& c : cases) EXPECT_EQ(own_script_name(c.argv0.c_str()), c.name) << c.argv0;
    setenv("PATH", old_path.c_str(), 1);
    fs::remove_all(dir);
}

// ---------------------------------------------------------------------------
// Load errors

TEST_F(EntryTest, LoadErrorNames) {
    struct Case {
        int16_t code;
        const char* name;
    };
    // The texts are CP437 bytes: \x94 is ö and \x84 is ä. The letters after the escapes, y and r,
    // are not hex digits, so they do not become part of them. The codes 4 and -1 lie just outside
    // the known range on both sides and share the general message.
    const std::vector<Case> cases = {
        {0, ""},
        {1, "Tiedostoa .mnu ei l\x94ydy"},
        {2, "Ylitettiin menujen maksimim\x84\x84r\x84"},
        {3, "Muisti loppui"},
        {4, "Tuntematon virhe!"},
        {-1, "Tuntematon virhe!"},
    };
    for (const Case& c : cases) EXPECT_STREQ(load_error_name(c.code), c.name) << c.code;
}

TEST_F(EntryTest, LoadErrorTextNamesTheLastSectionWithPlainBrackets) {
    // With no script loaded there is no section to name, so the three checks below expect the bare
    // message.
    reset_engine();
    EXPECT_STREQ(load_error_text(0), "");
    EXPECT_STREQ(load_error_text(1), "Tiedostoa .mnu ei l\x94ydy");
    EXPECT_STREQ(load_error_text(3), "Muisti loppui");

    fs::path dir = fresh_dir("error");
    // The heading of the second section holds characters that have a meaning in scripts. They have
    // to come back in the message as they were written, while the item after the heading stays out
    // of it.
    write_file(dir / "s.mnu", "[First]\n[Last (x);@y@]+ item\n");
    MENU_RUN run{nullptr, 0, nullptr};
    ASSERT_EQ(load_menu_file((dir / "s").c_str(), &run, nullptr), 0);
    // The load succeeded; the code passed in only selects the message. The section name comes from
    // what the engine still holds, so the text must be asked for before a reset.
    EXPECT_STREQ(load_error_text(3), "[Last (x);@y@]: Muisti loppui");
    EXPECT_STREQ(load_error_text(9), "[Last (x);@y@]: Tuntematon virhe!");
    EXPECT_STREQ(load_error_text(0), "");

    write_file(dir / "long.mnu", "[" + std::string(200, 'L') + "]\n");
    ASSERT_EQ(load_menu_file((dir / "long").c_str(), &run, nullptr), 0);
    // The text is cut to 79 characters: the opening bracket and 78 of the 200 letters. The closing
    // bracket and the message itself no longer fit.
    EXPECT_EQ(std::string(load_error_text(2)), "[" + std::string(78, 'L'));
    fs::remove_all(dir);
}

TEST_F(EntryTest, RunMenuFileReportsLoadCodes) {
    fs::path dir = fresh_dir("run");
    write_file(dir / "many.mnu", sections(301));
    write_file(dir / "empty.mnu", "no sections here\n");
    // run_menu_file writes its load errors to standard output, so both failing runs are captured
    // together.
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_menu_file((dir / "nosuch").c_str(), nullptr), 1);
    EXPECT_EQ(run_menu_file((dir / "many").c_str(), nullptr), 2);
    std::string out = testing::internal::GetCapturedStdout();
    // The searched text stops just before the ö, and the next one before the ä, because the bytes
    // written for those letters depend on the locale.
    EXPECT_NE(out.find("Tiedostoa .mnu ei l"), std::string::npos) << out;
    EXPECT_NE(out.find("[S300]: Ylitettiin menujen maksimim"), std::string::npos) << out;

    reset_engine();
    // A script without sections is no load error: there is nothing to run, and the result is 0.
    EXPECT_EQ(run_menu_file((dir / "empty").c_str(), nullptr), 0);
    fs::remove_all(dir);
}

// ---------------------------------------------------------------------------
// Application functions

int calls = 0;
// The Talletus functions return different values, so ret shows which of them ran last.
int16_t first_func() {
    ++calls;
    return 11;
}
int16_t second_func() {
    ++calls;
    return 22;
}
// Adds 100 where the others add 1, so one total tells which functions ran: 2 means both Talletus
// rows, 100 means this one once.
int16_t other_func() {
    calls += 100;
    return 99;
}

// The row with the null name ends the table. If the search ran past it, Talletus would also reach
// other_func, giving 102 calls and a ret of 99 instead of 2 and 22.
const APP_FUNC test_funcs[] = {
    {"Talletus", 0, first_func}, {"Muu", 0, other_func},      {"Talletus", 0, second_func},
    {nullptr, 0, nullptr},       {"Talletus", 0, other_func},  // after the end: never called
};

TEST_F(EntryTest, CallsEveryRowOfTheActionsName) {
    fs::path dir = fresh_dir("app");
    write_file(dir / "a.mnu", "[ret]=|6\n");
    MENU_RUN run{nullptr, 0, nullptr};
    ASSERT_EQ(load_menu_file((dir / "a").c_str(), &run, test_funcs), 0);

    struct Case {
        const char* action;
        int calls;
        int16_t ret;
    };
    const std::vector<Case> cases = {
        {"Talletus", 2, 22},                        // both rows, in order; ret holds the last
        {"Muu", 100, 99},    {" Talletus", 0, -1},  // a leading blank is part of the name
        {"talletus", 0, -1}, {"Tallet", 0, -1},    {"", 0, -1},
    };
    for (const Case& c : cases) {
        calls = 0;
        // No function in the table returns -1, so finding it afterwards proves that nothing was
        // stored.
        set_var_int("ret", -1);
        // The result is 0 whether or not a row matched, so the counter and ret have to show what
        // happened.
        EXPECT_EQ(call_app_function(test_funcs, c.action), 0) << c.action;
        EXPECT_EQ(calls, c.calls) << c.action;
        EXPECT_EQ(get_var_int("ret"), c.ret) << c.action;
    }
    EXPECT_EQ(call_app_function(nullptr, "Talletus"), 0);
    EXPECT_EQ(call_app_function(test_funcs, nullptr), 0);

    // Without a ret variable the result is dropped.
    write_file(dir / "b.mnu", "[other]=|6\n");
    ASSERT_EQ(load_menu_file((dir / "b").c_str(), &run, test_funcs), 0);
    calls = 0;
    EXPECT_EQ(call_app_function(test_funcs, "Talletus"), 0);
    EXPECT_EQ(calls, 2);
    fs::remove_all(dir);
}

// ---------------------------------------------------------------------------
// The program itself

struct ProgramResult {
    // The exit status, or -1 when the program could not be started or did not exit normally, for
    // example when a signal ended it.
    int status;
    std::string out;
};

ProgramResult run_program(const fs::path& dir, const std::string& locale,
                          const std::string& arguments) {
    // The shell sees the arguments unquoted and splits them at blanks, so one string can pass
    // several. Input comes from /dev/null, so a wait for a key cannot hang the test, and stderr is
    // dropped so that only standard output is compared.
    std::string command = "cd '" + dir.string() + "' && LC_ALL=" + locale +
                          " '" BIN_DIR "/valikko' " + arguments + " </dev/null 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ProgramResult result{-1, ""};
    if (!pipe) return result;
    char chunk[256];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.out.append(chunk, n);
    // pclose waits for the command and returns a wait status, not an exit status; the macros
    // extract the latter.
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST_F(EntryTest, ProgramExitStatusesAndLoadErrorLines) {
    fs::path dir = fresh_dir("program");
    write_file(dir / "many.mnu", sections(301));
    write_file(dir / "empty.mnu", "");
    struct Case {
        const char* locale;
        const char* arguments;
        int status;
        std::string out;
    };
    // The same CP437 message appears in two forms: under C.UTF-8 the ö becomes the two bytes C3
    // B6, under C a question mark. The case without an argument relies on the directory holding no
    // valikko.mnu yet.
    const std::vector<Case> cases = {
        {"C.UTF-8", "nosuch", 1, "Tiedostoa .mnu ei l\xC3\xB6ydy\n"},
        // Outside UTF-8 no raw CP437 byte: ö is not ASCII.
        {"C", "nosuch", 1, "Tiedostoa .mnu ei l?ydy\n"},
        {"C.UTF-8", "many", 2, "[S300]: Ylitettiin menujen maksimim\xC3\xA4\xC3\xA4r\xC3\xA4\n"},
        // One script at a time: a second is a usage error.
        {"C.UTF-8", "many.mnu extra arguments", 64, ""},
        {"C.UTF-8", "empty", 0, ""},
        // Without an argument the program looks for its own name.
        {"C.UTF-8", "", 1, "Tiedostoa .mnu ei l\xC3\xB6ydy\n"},
    };
    for (const Case& c : cases) {
        ProgramResult result = run_program(dir, c.locale, c.arguments);
        EXPECT_EQ(result.status, c.status) << c.locale << " " << c.arguments;
        EXPECT_EQ(result.out, c.out) << c.locale << " " << c.arguments;
    }

    // The program's own name, in the current directory.
    write_file(dir / "valikko.mnu", sections(301));
    // The script is written only after the loop, whose last case needs it absent. Status 2 shows
    // that it was found and read, since a missing file gives 1.
    ProgramResult own = run_program(dir, "C.UTF-8", "");
    EXPECT_EQ(own.status, 2);
    fs::remove_all(dir);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The run: application actions go to the table, the loop resumes, the end of
// input ends the run with result 0.

int saves = 0;
// Returns ten times the number of calls so far, so ret reveals both that the result was stored and
// which call it came from.
int16_t save_func() {
    return static_cast<int16_t>(++saves * 10);
}
const APP_FUNC run_funcs[] = {{"Talletus", 0, save_func}, {nullptr, 0, nullptr}};

TEST_F(EntryTest, RunHandsActionsToTheApplicationUntilInputEnds) {
    fs::path dir = fresh_dir("loop");
    // Key 1 chooses the application action Talletus and key 2 the script's own Exit. In the case
    // 1x12 the first 1 saves, x is passed over, the second 1 saves again and 2 leaves, which gives
    // 2 saves and a ret of 20.
    write_file(dir / "run.mnu", "[ret]=|6\n[] Menu\nTallenna|1|Talletus\nLopeta|2|@Exit@\n");
    struct Case {
        const char* keys;
        int saves;
        int16_t ret;
    };
    const std::vector<Case> cases = {
        {"1", 1, 10},     // keys run out while waiting: the run ends with 0
        {"11", 2, 20},    // the loop resumes after each action
        {"1x12", 2, 20},  // x chooses nothing
        {"2", 0, 0},      // Exit
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        MemoryConsole screen;
        // The keys are queued before the run starts, since nothing can add more while
        // run_menu_file is working.
        set_console(&screen);
        screen.push_text(c.keys);
        saves = 0;
        EXPECT_EQ(run_menu_file((dir / "run").c_str(), run_funcs), 0) << c.keys;
        EXPECT_EQ(saves, c.saves) << c.keys;
        EXPECT_EQ(get_var_int("ret"), c.ret) << c.keys;
        EXPECT_NE(screen.text().find("Tallenna"), std::string::npos) << c.keys;
        // The console is a local object, so the global pointer to it is cleared before it goes out
        // of scope. The reset that follows must come after ret is read, and it keeps values from
        // reaching the next case.
        set_console(nullptr);
        reset_engine();
    }
    fs::remove_all(dir);
}

}  // namespace
