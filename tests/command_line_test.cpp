// The program's command line: options, exit statuses, the messages on
// standard error, --print and --exit-code, and where the script is looked
// for. Each case runs the built program in a directory of its own, with its
// keys from a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "script/loader.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::string sections(int count) {
    std::string script;
    for (int i = 1; i <= count; ++i) script += "[S" + std::to_string(i) + "]\nx|1\n";
    return script;
}

class CommandLineTest : public testing::Test {
   protected:
    // Runs `valikko ARGUMENTS` (a shell text) in the directory, with the
    // keys on standard input and no terminal anywhere; with a memory limit,
    // under `ulimit -v` of that many KiB.
    program_result run(const std::string& arguments, const std::string& keys = "",
                       const std::string& environment = "",
                       const std::string& program = BIN_DIR "/valikko", int memory_limit = 0) {
        const std::string limit =
            memory_limit ? "ulimit -v " + std::to_string(memory_limit) + " && exec " : "";
        return run_in_directory(
            dir_, limit + "env LC_ALL=C.UTF-8 " + environment + " '" + program + "' " + arguments,
            keys);
    }

    scratch_directory scratch_{"command_line"};
    const fs::path dir_ = scratch_.path();
};

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the program wrote on standard output after it had left the screen
// (with no terminal about, the screen goes there too); all of it when it
// never showed one.
std::string after_the_screen(const std::string& out) {
    const std::string leave = "\x1b[?1049l";
    const std::string::size_type at = out.rfind(leave);
    return at == std::string::npos ? out : out.substr(at + leave.size());
}

TEST_F(CommandLineTest, HelpVersionAndUsageErrors) {
    const program_result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: valikko", 0), 0u) << help.out;
    for (const char* word : {"--check", "--print", "--exit-code", "--version", "Exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    EXPECT_EQ(help.err, "");
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << "a line of --help over 80 columns: " << line;

    const program_result version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("valikko [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;

    struct Case {
        const char* arguments;
        const char* message;
    } errors[] = {
        {"--bogus", "valikko: unknown option '--bogus'\n"},
        {"-x", "valikko: unknown option '-x'\n"},
        {"-xy", "valikko: unknown option '-x'\n"},
        {"--help=x", "valikko: option '--help' takes no argument\n"},
        {"menu --bogus", "valikko: unknown option '--bogus'\n"},
        {"--print", "valikko: option '--print' needs the names of variables\n"},
        {"a b", "valikko: one script at a time: 'b' is one too many\n"},
        {"-c ls", "valikko: option '-c' is for a menu shell only (--restricted)\n"},
        {"--idle-timeout 0 a",
         "valikko: --idle-timeout needs a whole number of seconds, not '0'\n"},
        {"--keys '<Bogus>' a",
         "valikko: --keys: '<' starts no key name (write <lt> for the character)\n"},
        {"--screen=html --keys 1 a", "valikko: --screen takes =ansi or nothing, not 'html'\n"},
    };
    for (const Case& c : errors) {
        const program_result result = run(c.arguments);
        EXPECT_EQ(result.status, 64) << c.arguments;
        EXPECT_EQ(result.out, "") << c.arguments;
        EXPECT_EQ(result.err,
                  std::string(c.message) + "Try 'valikko --help' for more information.\n")
            << c.arguments;
    }
}

// A name that starts with '/' is the file it names; the current directory's
// file of the same name wins only over a relative name, and then it is said.
TEST_F(CommandLineTest, AnAbsoluteNameIsTheFileItNames) {
    fs::create_directories(dir_ / "menus");
    write_file(dir_ / "ask.mnu", "[] Nykyinen\n1|1|@Exit 3@\n");
    write_file(dir_ / "menus/ask.mnu", "[] Nimetty\n1|1|@Exit 4@\n");
    const program_result absolute = run("--exit-code '" + (dir_ / "menus/ask").string() + "'", "1");
    EXPECT_EQ(absolute.status, 4);
    EXPECT_EQ(absolute.err, "");
    const program_result relative = run("--exit-code menus/ask", "1");
    EXPECT_EQ(relative.status, 3);
    EXPECT_EQ(relative.err,
              "valikko: using 'ask.mnu' in the current directory for 'menus/ask.mnu'\n");
}

TEST_F(CommandLineTest, ABinaryFileIsNoMenuScript) {
    write_file(dir_ / "x.mnu", std::string("[] Valikko\n\0\x7F"
                                           "ELF\n1|1|\n",
                                           18));
    const program_result runs = run("x");
    EXPECT_EQ(runs.status, 1);
    EXPECT_EQ(runs.out, "");
    EXPECT_EQ(runs.err, "valikko: 'x.mnu' is not a menu script (it holds NUL bytes)\n");
}

// With --print standard output holds the values and nothing else, also
// with no terminal anywhere; a load error's line goes to standard error.
TEST_F(CommandLineTest, WithPrintStandardOutputHoldsTheValuesAlone) {
    write_file(dir_ / "ask.mnu", "[answer]=|10\n[] Kysymys\nK|K|@=answer;kyll\x84@@Exit@\n");
    const program_result asked = run("--print answer ask", "K");
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(asked.out, "kyll\xC3\xA4\n");
    const program_result missing = run("--print answer nosuch");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("Tiedostoa .mnu ei l\xC3\xB6ydy\n"), std::string::npos)
        << missing.err;
}

TEST_F(CommandLineTest, ADryRunTellsWhatWouldRunAndRunsNothing) {
    write_file(dir_ / "d.mnu",
               "[ret]=|6\n[v]=kyll\x84 ei|20\n[]\nValikko|\n1|1|@System touch made (v)@@Exit@\n");
    const program_result told = run("--dry-run --print ret d", "1");
    EXPECT_EQ(told.status, 0);
    EXPECT_EQ(told.out, "0\n");
    EXPECT_EQ(told.err, "valikko: would run: touch made kyll\xC3\xA4 ei\n");
    EXPECT_FALSE(fs::exists(dir_ / "made"));
}

TEST_F(CommandLineTest, CheckReportsFindingsAndRunsNothing) {
    write_file(dir_ / "good.mnu", "[] Valikko\nLopetus|L|@Exit@\n");
    write_file(dir_ / "bad.mnu", "[] Valikko\nLoki|l|[Log]\n");
    const program_result good = run("--check good.mnu");
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out, "");
    const program_result bad = run("--check good.mnu bad.mnu");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out,
              "bad.mnu:2: warning: lower-case key l is never chosen: keys are upper-cased\n"
              "bad.mnu:2: warning: no section for the action [Log]\n");
    const program_result missing = run("--check bad.mnu nosuch.mnu");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "valikko: cannot read 'nosuch.mnu': No such file or directory\n");
    write_file(dir_ / "huge.mnu", "[A]\n");
    fs::resize_file(dir_ / "huge.mnu", MAX_SCRIPT_BYTES + 1);
    const program_result huge = run("--check huge.mnu");
    EXPECT_EQ(huge.status, 2);
    EXPECT_EQ(huge.err, "valikko: cannot read 'huge.mnu': larger than a script can be (64 MiB)\n");
    const program_result nothing = run("--check");
    EXPECT_EQ(nothing.status, 64);
    EXPECT_EQ(nothing.err.rfind("valikko: --check needs the files to check\n", 0), 0u);
}

TEST_F(CommandLineTest, DoubleDashEndsTheOptions) {
    write_file(dir_ / "-x.mnu", sections(301));
    EXPECT_EQ(run("-- -x").status, 2);
}

TEST_F(CommandLineTest, FailedOpensNameEachFileAndWhy) {
    fs::create_directories(dir_ / "folder.mnu");
    mkfifo((dir_ / "pipe.mnu").c_str(), 0600);
    const std::string long_name(5000, 'x');
    struct Case {
        std::string arguments;
        std::string err;
    };
    std::vector<Case> cases = {
        {"nosuch", "valikko: cannot open 'nosuch.mnu': No such file or directory\n"},
        {"folder", "valikko: cannot open 'folder.mnu': Is a directory\n"},
        {"pipe", "valikko: cannot open 'pipe.mnu': not a regular file\n"},
        {"sub/nosuch",
         "valikko: cannot open 'nosuch.mnu': No such file or directory\n"
         "valikko: cannot open 'sub/nosuch.mnu': No such file or directory\n"},
        {long_name,
         "valikko: cannot open '" + long_name + "': the name is longer than the system allows\n"},
    };
    write_file(dir_ / "huge.mnu", "[A]\n");
    fs::resize_file(dir_ / "huge.mnu", MAX_SCRIPT_BYTES + 1);
    cases.push_back({"huge",
                     "valikko: cannot open 'huge.mnu': the file is larger than a script can be "
                     "(64 MiB)\n"});
    for (const Case& c : cases) {
        const program_result result = run(c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments;
        EXPECT_EQ(result.out, "Tiedostoa .mnu ei l\xC3\xB6ydy\n") << c.arguments;
        EXPECT_EQ(result.err, c.err) << c.arguments;
    }
}

TEST_F(CommandLineTest, APathIsUsedAsGiven) {
    // A dotted directory and .exe in a script's path are part of the name.
    write_file(dir_ / "app.exec/m.mnu", sections(301));
    write_file(dir_ / "app.mnu", "");
    EXPECT_EQ(run("app.exec/m").status, 2);
    write_file(dir_ / "prog.exe", sections(301));
    write_file(dir_ / "prog.mnu", "");
    EXPECT_EQ(run("prog.exe").status, 2);
    // A path longer than the old 99-byte name buffer is not cut.
    std::string deep = ".";
    while (deep.size() < 150) deep += "/.";
    write_file(dir_ / "deep/m.mnu", sections(301));
    EXPECT_EQ(run(deep + "/deep/m").status, 2);
}

TEST_F(CommandLineTest, ARunThatWaitsForNoKeySaysWhy) {
    write_file(dir_ / "nostart.mnu", "[Main]\nx|1\n");
    write_file(dir_ / "nokeys.mnu", "[] Otsikko\nvain teksti\n");
    write_file(dir_ / "fine.mnu", "[] Otsikko\nx|1\n");
    const program_result nostart = run("nostart");
    EXPECT_EQ(nostart.status, 0);
    EXPECT_NE(nostart.err.find("no start section []"), std::string::npos) << nostart.err;
    const program_result nokeys = run("nokeys");
    EXPECT_EQ(nokeys.status, 0);
    EXPECT_NE(nokeys.err.find("has no item with keys"), std::string::npos) << nokeys.err;
    EXPECT_EQ(run("fine").err, "");  // it waited for a key; the input ended
}

TEST_F(CommandLineTest, ExitCodeBecomesTheStatusOnRequest) {
    write_file(dir_ / "ask.mnu",
               "[] Kysymys\n"
               "Kyll\x84|K|@Exit 0@\n"
               "Ei|E|@Exit 1@\n"
               "Iso|I|@Exit 300@\n");
    struct Case {
        const char* arguments;
        const char* keys;
        int status;
    } cases[] = {
        {"--exit-code ask", "K", 0},
        {"--exit-code ask", "E", 1},
        {"--exit-code ask", "I", 44},
        {"ask", "E", 0},
        // Without Exit: the keys ran out, or no key was ever waited for.
        {"--exit-code ask", "", 66},
        {"ask", "", 0},
        {"--exit-code empty", "", 65},
        {"--exit-code bom", "", 65},
        {"--exit-code nostart", "", 65},
        {"--exit-code nochoice", "K", 65},
        {"empty", "", 0},
    };
    write_file(dir_ / "empty.mnu", "");
    write_file(dir_ / "bom.mnu", "\xEF\xBB\xBF");
    write_file(dir_ / "nostart.mnu", "[A]\nx|X|\n");
    write_file(dir_ / "nochoice.mnu", "[] Otsikko\n");
    for (const Case& c : cases)
        EXPECT_EQ(run(c.arguments, c.keys).status, c.status) << c.arguments << " " << c.keys;
}

TEST_F(CommandLineTest, PrintWritesTheValuesWhenTheRunEnds) {
    write_file(dir_ / "form.mnu",
               "[vastaus]=kyll\x84|20\n"
               "[tyhja]=|5\n"
               "[] Lomake\n"
               "Valmis|V|@=tyhja;a\\nb@@Exit@\n");
    const program_result result = run("--print vastaus,nosuch --print tyhja form", "V");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(ends_with(result.out, "kyll\xC3\xA4\n\na b\n")) << result.out;
    EXPECT_EQ(result.err, "valikko: --print: there is no variable 'nosuch'\n");
}

// Control characters of a value go out as the bytes they are, as a System
// command gets them (a tab is no CP437 glyph); only characters are turned
// into the locale's charset.
TEST_F(CommandLineTest, PrintWritesControlCharactersAsTheyAre) {
    write_file(dir_ / "rivi.txt", "a\tb\rc\x01\x1F\x7F\x84\n");
    write_file(dir_ / "ohjaus.mnu",
               "[v]=|40\n"
               "[] Ohjaus\n"
               "Lue|L|@RL rivi.txt;v@@Exit@\n");
    struct Case {
        const char* locale;
        std::string printed;
    } cases[] = {
        {"LC_ALL=C.UTF-8", "a\tb\rc\x01\x1F\x7F\xC3\xA4\n"},
        {"LC_ALL=C", "a\tb\rc\x01\x1F\x7F\x84\n"},
    };
    for (const Case& c : cases) {
        const program_result result = run("--print v ohjaus", "L", c.locale);
        EXPECT_EQ(result.status, 0) << c.locale << ": " << result.err;
        EXPECT_EQ(after_the_screen(result.out), c.printed) << c.locale;
    }
}

// A System line, the values it is given and the file RL reads are named in
// the user's charset, not in the script's code page 437.
TEST_F(CommandLineTest, CommandsAndFileNamesAreInTheUsersCharset) {
    write_file(dir_ / "\xC3\xA4iti.txt", "rivi\n");
    write_file(dir_ / "merkit.mnu",
               "[v]=|20\n"
               "[w]=\x94ljy|20\n"
               "[\x84\x84ni]=kyll\x84|20\n"
               "[] Merkit\n"
               "Aja|A|@RL \x84iti.txt;v@@System printf %s \x84 \"(w)\" > out.txt@@Exit@\n");
    const program_result result = run("--print v,\xC3\xA4\xC3\xA4ni merkit", "A");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(ends_with(result.out, "rivi\nkyll\xC3\xA4\n")) << result.out;
    std::ifstream out(dir_ / "out.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "\xC3\xA4\xC3\xB6ljy");
}

// A broken UTF-8 sequence in a name is one '?': the byte after it is kept.
TEST_F(CommandLineTest, ABrokenCharacterInANameKeepsTheNextByte) {
    write_file(dir_ / "rikki.mnu", "[?b]=arvo|20\n[] Rikki\nLoppu|L|@Exit@\n");
    const program_result result = run("--print \xC3\x62 rikki", "L");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(ends_with(result.out, "arvo\n")) << result.out;
    EXPECT_EQ(result.err, "");
}

// A command that stops while no terminal is there to hand the stop to is
// continued: the program and its callers go on (with SIGTSTP ignored too).
TEST_F(CommandLineTest, AStoppedCommandWithoutATerminalGoesOn) {
    write_file(dir_ / "st.mnu",
               "[] M\nx|A|@System kill -STOP $$; echo jatkui > done.txt@@Exit 5@\n");
    for (const char* wrapper : {"", "sh -c 'trap \"\" TSTP; exec \"$0\" \"$@\"' "}) {
        std::filesystem::remove(dir_ / "done.txt");
        const program_result result =
            run(std::string("-s KILL 20 ") + wrapper + "'" BIN_DIR "/valikko' --exit-code st", "A",
                "", "timeout");
        EXPECT_EQ(result.status, 5) << wrapper;
        EXPECT_EQ(read_file(dir_ / "done.txt"), "jatkui\n") << wrapper;
    }
}

TEST_F(CommandLineTest, AScriptInTheCurrentDirectoryMustBeTheUsers) {
    write_file(dir_ / "sub/m.mnu", "[] Oikea\nx|1\n");
    write_file(dir_ / "m.mnu", sections(301));
    ASSERT_EQ(chmod((dir_ / "m.mnu").c_str(), 0644), 0);
    EXPECT_EQ(run("sub/m").status, 2) << "the user's own file is used";

    ASSERT_EQ(chmod((dir_ / "m.mnu").c_str(), 0666), 0);
    const program_result writable = run("sub/m");
    EXPECT_EQ(writable.status, 0);
    EXPECT_EQ(writable.err,
              "valikko: warning: not using 'm.mnu' in the current directory: others can write to "
              "it (chmod go-w 'm.mnu' to use it)\n");

    // A path that names the same file is not a way round it.
    const program_result same = run("./m");
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.err.find("cannot open './m.mnu': it is the file not used in the current "
                            "directory"),
              std::string::npos)
        << same.err;

    ASSERT_EQ(chmod((dir_ / "m.mnu").c_str(), 0644), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown((dir_ / "m.mnu").c_str(), 65534, 65534), 0);
        const program_result foreign = run("sub/m");
        EXPECT_EQ(foreign.status, 0);
        EXPECT_NE(foreign.err.find("it belongs to another user"), std::string::npos) << foreign.err;
    }
}

TEST_F(CommandLineTest, WithoutAnArgumentTheScriptIsNamedAfterTheProgramAsStarted) {
    fs::create_directories(dir_ / "bin");
    fs::create_symlink(fs::path(BIN_DIR) / "valikko", dir_ / "bin/admin");
    write_file(dir_ / "bin/admin.mnu", sections(301));
    // Started by a path: the script beside it.
    EXPECT_EQ(run("", "", "", (dir_ / "bin/admin").string()).status, 2);
    // Started through PATH: the script in the PATH entry.
    const program_result by_path =
        run("", "", "PATH='" + (dir_ / "bin").string() + ":/usr/bin:/bin'", "admin");
    EXPECT_EQ(by_path.status, 2) << by_path.err;
    // The current directory's admin.mnu comes first.
    write_file(dir_ / "admin.mnu", "");
    EXPECT_EQ(run("", "", "", (dir_ / "bin/admin").string()).status, 0);
    // Not found: the file named after the program is in the message.
    fs::remove(dir_ / "admin.mnu");
    fs::remove(dir_ / "bin/admin.mnu");
    const program_result missing = run("", "", "", (dir_ / "bin/admin").string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("bin/admin.mnu': No such file or directory"), std::string::npos)
        << missing.err;
}

// The largest script: 300 sections of 25 items, every line 299 characters,
// the first section the start section.
std::string maximal_script() {
    std::string script;
    for (int s = 0; s < 300; ++s) {
        std::string header = "[" + (s ? "S" + std::to_string(s) : std::string()) + "] Otsikko ";
        header.resize(299, 'x');
        script += header + "\n";
        for (int i = 0; i < 25; ++i) {
            std::string item = "Kohta " + std::to_string(i) + " @Goto 1," + std::to_string(i) +
                               "@|" + std::to_string(i % 10) + "|[S" + std::to_string(s + 1) + "]";
            item.resize(299, 'y');
            script += item + "\n";
        }
    }
    return script;
}

// Under every address-space limit from the least the program starts with
// up to where the largest script fits, running out of memory ends with the
// out-of-memory message and status 3 and the terminal given back; never an
// abort.
TEST_F(CommandLineTest, OutOfMemoryAnywhereIsTheOutOfMemoryEnd) {
#ifdef VALIKKO_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
#endif
    write_file(dir_ / "max.mnu", maximal_script());
    int limit = 512;  // KiB
    const std::string program = BIN_DIR "/valikko";
    while (limit < 16384 && run("--version", "", "", program, limit).status != 0) limit += 64;
    ASSERT_LT(limit, 16384) << "the program never started";
    int fitted = 0, ran_out = 0;
    for (; limit < 16384 && fitted < 8; limit += 32) {
        const program_result result = run("max", "", "", program, limit);
        SCOPED_TRACE("ulimit -v " + std::to_string(limit));
        ASSERT_TRUE(result.status == 0 || result.status == 3) << result.status << result.err;
        EXPECT_EQ(result.err.find("terminate"), std::string::npos) << result.err;
        const std::size_t entered = result.out.rfind("\x1b[?1049h");
        if (entered != std::string::npos) {
            EXPECT_NE(result.out.find("\x1b[?1049l", entered), std::string::npos)
                << "the terminal was not given back";
        }
        if (result.status == 3) {
            EXPECT_TRUE(ends_with(result.out, "Muisti loppui\n")) << result.out.substr(0, 200);
            ++ran_out;
        } else {
            ++fitted;
        }
    }
    EXPECT_GT(ran_out, 0);
    EXPECT_EQ(fitted, 8) << "the script never fitted";
}

}  // namespace
