// Runs without a terminal (--keys): the screen as text and with its colours,
// the statuses, the clock, dry runs, and the commands that do run, which get
// no terminal and leave standard output to the screen. The screen forms are
// tested on a MemoryConsole; the rest runs the built program in a directory
// of its own, standard input and output no terminal.
#include "headless.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// --- An application's exception -------------------------------------------------

int16_t throwing_function() {
    throw std::runtime_error("the application's own");
}

// It goes through the run to the application, which may go on with the
// engine: the run's console, gone with the run, is not left set.
TEST(HeadlessRun, AnApplicationsExceptionLeavesNoConsoleOfTheRunSet) {
    reset_engine();
    scratch_directory dir{"headless_exception"};
    write_file("menu.mnu", "[]\nA|A|Heita\n");
    const APP_FUNC app[] = {{"Heita", 0, throwing_function}, {nullptr, 0, nullptr}};
    run_request run;
    run.dry_run = true;  // no letting go of the test's terminal
    headless_request headless;
    headless.keys = {'A'};
    EXPECT_THROW(run_headless("menu.mnu", app, run, headless), std::runtime_error);
    EXPECT_FALSE(console_set());
    reset_engine();
}

// --- The screen as text -------------------------------------------------------

MemoryConsole screen_with(std::initializer_list<std::pair<uint8_t, std::string>> pieces,
                          int row = 1) {
    MemoryConsole screen;
    screen.set_cursor(1, row);
    for (const auto& [attribute, text] : pieces) {
        screen.set_attribute(attribute);
        screen.write(text.data(), text.size());
    }
    return screen;
}

std::string row_of(const std::string& screen, int row) {
    std::istringstream lines(screen);
    std::string line;
    for (int r = 0; std::getline(lines, line); ++r)
        if (r == row) return line;
    return "<none>";
}

TEST(ScreenAsText, TwentyFiveRowsOfUtf8WithTrailingBlanksCut) {
    MemoryConsole screen;
    screen.set_cursor(3, 2);
    screen.write("P\x84\x84  \xC9\xCD\x01\xFF  ", 12);  // ä, ╔═, ☺ and a no-break space
    const std::string text = screen_as_text(screen, screen_form::text);
    EXPECT_EQ(text, "\n  Pää  ╔═☺\u00A0\n" + std::string(23, '\n'));
    EXPECT_EQ(screen_row_text(screen, 1), "  Pää  ╔═☺\u00A0");
    EXPECT_EQ(screen_row_text(screen, 0), "");
}

TEST(ScreenAsText, AnsiGivesTheFullAttributeAtEachChangeAndResetsEachRow) {
    struct Case {
        MemoryConsole screen;
        const char* row;
    } cases[] = {
        // Light grey on black, as the screen starts.
        {screen_with({{0x07, "abc"}}), "\x1b[0;37;40mabc\x1b[0m"},
        // Yellow on blue, then bright white on red, blinking.
        {screen_with({{0x1E, "A"}, {0xCF, "B"}}), "\x1b[0;93;44mA\x1b[0;97;41;5mB\x1b[0m"},
        // Blanks on a colour stay; blanks on black at the end are cut.
        {screen_with({{0x17, "x  "}, {0x07, "y"}, {0x00, "   "}}),
         "\x1b[0;37;44mx  \x1b[0;37;40my\x1b[0m"},
        {screen_with({{0x70, "  "}}), "\x1b[0;30;47m  \x1b[0m"},
        // A row of blanks on black is empty.
        {screen_with({{0x0F, "    "}}), ""},
    };
    for (const Case& c : cases) {
        const std::string ansi = screen_as_text(c.screen, screen_form::ansi);
        EXPECT_EQ(row_of(ansi, 0), c.row);
        EXPECT_EQ(std::count(ansi.begin(), ansi.end(), '\n'), 25);
    }
}

// --- The program --------------------------------------------------------------

class HeadlessTest : public ::testing::Test {
   protected:
    void SetUp() override {
        write_file(dir_ / "menu.mnu",
                   "[nimi]=Matti|20\n[ret]=0|6\n"
                   "[MenuBegin]\n@Clear@@C 0x1F@ OTSIKKO @C 0x07@ @Pvm@ @Kello@.@Goto 0,2@\n"
                   "[]\n"
                   "1 Nimi: @nimi@.|1|@I nimi@\n"
                   "2 Tervehdys|2|@System echo Hei (nimi) > tervehdys@\n"
                   "3 Tutkimus|3|@System sh probe.sh@\n"
                   "X Loppu|X|@Exit 7@\n");
        // What a command has of a terminal, on its standard output.
        write_file(dir_ / "probe.sh",
                   "if test -t 0; then echo in-tty; else echo in-notty; fi\n"
                   "if read line; then echo read:$line; else echo read-nothing; fi\n"
                   "if (exec 3</dev/tty) 2>/dev/null; then echo has-tty; else echo no-tty; fi\n"
                   "echo probe-done\n");
    }

    // `valikko ARGUMENTS` (a shell text) in the directory, standard input
    // holding `input`.
    program_result run(const std::string& arguments, const std::string& input = "") {
        return run_in_directory(dir_, "env LC_ALL=C.UTF-8 '" BIN_DIR "/valikko' " + arguments,
                                input);
    }

    scratch_directory scratch_{"valikko_headless"};
    const fs::path dir_ = scratch_.path();
};

TEST_F(HeadlessTest, TheFinalScreenIsWrittenAsText) {
    const program_result r =
        run("--keys '1Liisa<Enter>' --clock '2026-12-24 12:00:00' --screen menu");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              " OTSIKKO  24.12.2026 12:00.\n\n"
              "1 Nimi: Liisa.\n2 Tervehdys\n3 Tutkimus\nX Loppu\n" +
                  std::string(19, '\n'));
    EXPECT_EQ(r.err, "");
}

TEST_F(HeadlessTest, AnsiWritesTheColours) {
    const program_result r = run("--keys '' --clock '2026-12-24 12:00:00' --screen=ansi menu");
    EXPECT_EQ(row_of(r.out, 0), "\x1b[0;97;44m OTSIKKO \x1b[0;37;40m 24.12.2026 12:00.\x1b[0m");
    EXPECT_EQ(row_of(r.out, 2), "\x1b[0;37;40m1 Nimi: Matti.\x1b[0m");
    EXPECT_EQ(row_of(r.out, 6), "");
}

TEST_F(HeadlessTest, TheStatusIsTheRunsOwn) {
    struct Case {
        const char* arguments;
        int status;
    } cases[] = {
        {"--keys X menu", 0},
        {"--keys 1 menu", 0},
        {"--exit-code --keys X menu", 7},
        {"--exit-code --keys 1 menu", 66},
        {"--exit-code --keys '' empty.mnu", 65},
        {"--keys 1 missing", 1},
    };
    write_file(dir_ / "empty.mnu", "");
    for (const Case& c : cases) {
        const program_result r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.err;
    }
}

TEST_F(HeadlessTest, ALoadErrorWritesItsLineAndNoScreen) {
    const program_result r = run("--keys 1 --screen missing");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Tiedostoa .mnu ei löydy\n");
    EXPECT_NE(r.err.find("cannot open 'missing.mnu'"), std::string::npos) << r.err;
}

TEST_F(HeadlessTest, WithoutScreenNothingIsWritten) {
    const program_result r = run("--keys '1Liisa<Enter>' --print nimi menu");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Liisa\n");
}

TEST_F(HeadlessTest, UsageErrors) {
    struct Case {
        const char* arguments;
        const char* said;
    } cases[] = {
        {"--keys 1 --clock 'joulu' menu",
         "valikko: --clock needs YYYY-MM-DD HH:MM:SS, not 'joulu'\n"},
        {"--keys 1 --clock '2026-12-24 12:-5:00' menu",
         "valikko: --clock needs YYYY-MM-DD HH:MM:SS, not '2026-12-24 12:-5:00'\n"},
        {"--keys '<Enterr>' menu",
         "valikko: --keys: '<' starts no key name (write <lt> for the character)\n"},
        {"--keys '\xe4' menu", "valikko: --keys: a byte that is not UTF-8\n"},
    };
    for (const Case& c : cases) {
        const program_result r = run(c.arguments);
        EXPECT_EQ(r.status, 64) << c.arguments;
        EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << c.arguments << "\n" << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(HeadlessTest, ADryRunTellsTheLineAndRunsNothing) {
    const program_result r = run("--dry-run --keys '1Liisa O<Enter>2' --print ret --screen menu");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "valikko: would run: echo Hei Liisa O > tervehdys\n");
    EXPECT_EQ(r.out.rfind("0\n OTSIKKO", 0), 0u) << r.out;
    EXPECT_FALSE(fs::exists(dir_ / "tervehdys"));
}

TEST_F(HeadlessTest, ACommandRunsWithNoTerminalAndWritesToStandardError) {
    run("--keys 2 menu");
    EXPECT_EQ(read_file(dir_ / "tervehdys"), "Hei Matti\n");

    const program_result probed = run("--keys 3 --screen menu", "keys on standard input\n");
    EXPECT_EQ(probed.status, 0);
    EXPECT_EQ(probed.err, "in-notty\nread-nothing\nno-tty\nprobe-done\n");
    EXPECT_EQ(row_of(probed.out, 0).rfind(" OTSIKKO", 0), 0u) << probed.out;
    EXPECT_EQ(probed.out.find("probe"), std::string::npos) << probed.out;
}

}  // namespace
