// Test files for menus (--test): a passing file, each kind of failure with
// what was expected and found, every mistake in a test file told with its
// line, golden files compared and written, and runs that are fresh, dry and
// the application's own. run_menu_tests runs in this process on files in a
// scratch directory.
#include "menu_tests.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "interp/engine.h"
#include "test_support.h"

namespace {

// A menu with a variable, a field, a sub-menu, a command and an Exit.
const char SCRIPT[] =
    "Testattava valikko.\n"
    "[nimi]=Matti|20\n"
    "[ret]=0|6\n"
    "[MenuBegin]\n"
    "@Clear@OTSIKKO @Pvm@ @Kello@.@Goto 0,1@\n"
    "[]\n"
    "Päävalikko\n"
    "1 Nimi: @nimi@.|1|@I nimi@\n"
    "2 Alivalikko|2|[Ali]\n"
    "3 Tervehdys|3|@System echo Hei (nimi)@\n"
    "4 Tiedosto|4|@System touch luotu@\n"
    "X Loppu|X|@Exit 7@\n"
    "5 Luettelo|5|@System cat <<E\\nx\\nE@\n"
    "[Ali]\n"
    "Alivalikko\n"
    "0 Takaisin|0\n";

struct outcome {
    int status;
    std::string out;
    std::string err;
};

// Rewinds first, since the run left the position at the end of what it wrote. The stream is closed
// here, which also deletes a file from tmpfile, so it can be read this way just once.
std::string contents(FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
}

// The member here is built before SetUp and destroyed after TearDown, so the relative names that
// tests write stand in the scratch directory. The engine is reset on both sides because it is
// shared by the whole process.
class MenuTestsTest : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_engine();
        write_file("menu.mnu", SCRIPT);
    }
    void TearDown() override { reset_engine(); }

    // Runs the test files given by name; "tests.tests" holds `text` first.
    outcome run(const std::string& text, std::vector<std::string> names = {"tests.tests"},
                bool update = false, const APP_FUNC* app_funcs = nullptr) {
        // Empty text writes no file, for tests that bring their own.
        if (!text.empty()) write_file("tests.tests", text);
        std::vector<char*> files;
        // The names came by value, so these strings are writable and own the text behind the
        // pointers until run_menu_tests returns.
        for (std::string& name : names) files.push_back(name.data());
        FILE* out = std::tmpfile();
        FILE* err = std::tmpfile();
        const int status = run_menu_tests(files, app_funcs, update, out, err);
        return {status, contents(out), contents(err)};
    }

    scratch_directory here{"menu_tests"};
};

TEST_F(MenuTestsTest, PassingTestsSayOkAndEndWithTheCount) {
    // Rows count from 0, where the MenuBegin heading stands, so Päävalikko is row 1. A screen text
    // may be just a part of its row. Status 66 is for keys that ran out without an Exit. Typing
    // Liisa replaces Matti instead of adding to it, and the two keys lines type 2 and then 0, as
    // one line with 20 would.
    const outcome o =
        run("# a comment, and blank lines, are skipped\n"
            "script: menu.mnu         # beside the test file\n"
            "clock: 2026-12-24 12:00:00 #\n"
            "\n"
            "test: the start\n"
            "screen: OTSIKKO 24.12.2026 12:00.\n"
            "screen: Päävalikko\n"
            "screen: Nimi\n"
            "row 1: Päävalikko\n"
            "status: 66\n"
            "\n"
            "test: a name typed into the field\n"
            "keys: 1Liisa<Enter>\n"
            "var: nimi = Liisa\n"
            "screen: 1 Nimi: Liisa.\n"
            "  # a comment inside a test\n"
            "test: keys add up, the sub-menu and back\n"
            "keys: 2\n"
            "keys: 0\n"
            "screen: Päävalikko\n"
            "\n"
            "test: the command's line with the value in its place\n"
            "keys: 3\n"
            "runs: echo Hei Matti\n"
            "var: ret = 0\n"
            "\n"
            "test: Exit's number is the status\n"
            "keys: X\n"
            "status: 7\n");
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(o.out,
              "ok the start\n"
              "ok a name typed into the field\n"
              "ok keys add up, the sub-menu and back\n"
              "ok the command's line with the value in its place\n"
              "ok Exit's number is the status\n"
              "5 passed, 0 failed\n");
    EXPECT_EQ(o.err, "");
}

// Each failing check says what it expected and what it found.
TEST_F(MenuTestsTest, FailuresSayWhatWasExpectedAndWhatWasFound) {
    // Checks of one kind are matched in order. Nimi is found on row 2, so Päävalikko on row 1
    // comes too early. Likewise keys 34 give echo and then touch, so once touch is matched no echo
    // is left after it.
    struct Case {
        const char* lines;
        const char* said;
    } cases[] = {
        {"screen: Ei ole\n", "screen: \"Ei ole\" stands on no row"},
        {"screen: Nimi\nscreen: Päävalikko\n",
         "screen: \"Päävalikko\" stands on row 1, not after \"Nimi\" (row 2)"},
        {"row 1: Paavalikko\n", "row 1: expected \"Paavalikko\", found \"Päävalikko\""},
        {"row 24: x\n", "row 24: expected \"x\", found \"\""},
        {"var: nimi = Liisa\n", "var nimi: expected \"Liisa\", found \"Matti\""},
        {"var: puuttuu = 1\n", "var puuttuu: the script has no such variable"},
        {"status: 0\n", "status: expected 0, found 66 (the keys ran out before Exit)"},
        {"keys: 3\nruns: echo Hei Liisa\n",
         "runs: \"echo Hei Liisa\" did not run; ran \"echo Hei Matti\""},
        {"runs: echo Hei Matti\n", "runs: \"echo Hei Matti\" did not run; nothing ran"},
        // A FAIL is one line: the line feeds of a line that ran are its glyphs.
        {"keys: 5\nruns: cat\n", "runs: \"cat\" did not run; ran \"cat <<E\u25D9x\u25D9E\"\n"},
        {"keys: 34\nruns: touch luotu\nruns: echo Hei Matti\n",
         "runs: \"echo Hei Matti\" ran only before \"touch luotu\"; ran \"echo Hei Matti\", "
         "\"touch luotu\""},
        {"golden: puuttuu.screen\n",
         "golden puuttuu.screen: cannot read it (No such file or "
         "directory): --update writes it"},
    };
    for (const Case& c : cases) {
        // Each case gets the same two lines of head, so its own lines are the body of test t. The
        // message is looked for inside the output because more can follow it, such as the command
        // that shows the screen.
        const outcome o = run(std::string("script: menu.mnu\ntest: t\n") + c.lines);
        EXPECT_EQ(o.status, 1) << c.lines;
        EXPECT_EQ(o.out.rfind("FAIL t: ", 0), 0u) << o.out;
        EXPECT_NE(o.out.find(c.said), std::string::npos) << c.lines << "\n" << o.out;
        EXPECT_NE(o.out.find("\n0 passed, 1 failed\n"), std::string::npos) << o.out;
    }
}

TEST_F(MenuTestsTest, AFailureAboutTheScreenNamesTheCommandThatShowsIt) {
    // Key 1 opens the field, where x, a single quote and < are typed. In the command the single
    // quote ends the quoting, stands escaped and starts it again, giving '1x'\''<lt><Esc>'. The
    // plain name menu.mnu is left bare.
    const outcome o =
        run("script: menu.mnu\nclock: 2026-12-24 12:00:00\ntest: t\nkeys: 1x'<lt><Esc>\n"
            "screen: Ei ole\n");
    EXPECT_NE(o.out.find("; the screen: valikko --dry-run --keys '1x'\\''<lt><Esc>' --clock "
                         "'2026-12-24 12:00:00' --screen menu.mnu\n"),
              std::string::npos)
        << o.out;
    // A name that a shell would read otherwise is quoted.
    write_file("my $(menu).mnu", SCRIPT);
    const outcome named = run("script: my $(menu).mnu\ntest: t\nscreen: Ei ole\n");
    EXPECT_NE(named.out.find("--screen 'my $(menu).mnu'\n"), std::string::npos) << named.out;
}

TEST_F(MenuTestsTest, EveryFailingCheckOfATestIsToldOnItsOneLine) {
    // The failures are joined by semicolons in the order of the checks. They are compared with the
    // start of the output, as the reason for 66 and the screen command come after. Test u checks
    // nothing and so passes.
    const outcome o = run(
        "script: menu.mnu\ntest: t\nscreen: Ei n\xc3\xa4y\nvar: nimi = B\nstatus: 1\ntest: u\n");
    EXPECT_EQ(o.status, 1);
    ASSERT_EQ(
        o.out.find("FAIL t: screen: \"Ei n\xc3\xa4y\" stands on no row; var nimi: expected \"B\", "
                   "found \"Matti\"; status: expected 1, found 66"),
        0u)
        << o.out;
    EXPECT_NE(o.out.find("\nok u\n1 passed, 1 failed\n"), std::string::npos) << o.out;
}

// A test file with mistakes runs no test: each is told as FILE:LINE: error.
TEST_F(MenuTestsTest, MistakesInATestFileAreToldWithTheirLines) {
    // A row line without a number is an unknown keyword, while row 25 is a number out of range. A
    // script name without an extension gets .mnu, as puuttuu shows, but "." is tried as it stands.
    // The byte \xe4 alone begins a three-byte UTF-8 sequence whose rest is missing. A file with no
    // test has no line to blame, so its error carries no line number.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"script: menu.mnu\ntest: t\nkeys 1\n",
         "tests.tests:3: error: 'keys 1' is no 'keyword: text' line"},
        {"script: menu.mnu\ntest: t\nkey: 1\n", "tests.tests:3: error: unknown keyword 'key'"},
        {"script: menu.mnu\nscreen: x\ntest: t\n",
         "tests.tests:2: error: 'screen' belongs to a test: write 'test: NAME' before it"},
        {"script: menu.mnu\ntest: t\nkeys: <Bogus>\n",
         "tests.tests:3: error: keys: '<' starts no key name (write <lt> for the character)"},
        {"script: menu.mnu\ntest: t\nkeys:\n",
         "tests.tests:3: error: keys: needs the keys to type"},
        {"script: menu.mnu\ntest: t\nrow 25: x\n",
         "tests.tests:3: error: row N: needs a row number 0-24, not '25'"},
        {"script: menu.mnu\ntest: t\nrow: x\n", "tests.tests:3: error: unknown keyword 'row'"},
        {"script: menu.mnu\ntest: t\nstatus: kaikki\n",
         "tests.tests:3: error: status: needs a number 0-255, not 'kaikki'"},
        {"script: menu.mnu\ntest: t\nvar: nimi\n",
         "tests.tests:3: error: var: needs NAME = VALUE, not 'nimi'"},
        {"script: menu.mnu\ntest: t\ntest: t\n",
         "tests.tests:3: error: a second test named 't' (the first is on line 2)"},
        {"script: menu.mnu\ntest:\n", "tests.tests:2: error: test: needs the test's name"},
        {"test: t\n",
         "tests.tests:1: error: test 't' has no script: write 'script: FILE' before it"},
        {"script: menu.mnu\n# nothing\n",
         "tests.tests: error: the file holds no test (each begins with 'test: NAME')"},
        {"script: menu.mnu\nclock: joulu\ntest: t\n",
         "tests.tests:2: error: clock: needs YYYY-MM-DD HH:MM:SS, not 'joulu'"},
        {"script: menu.mnu\ntest: t\nscreen: x\nkeys: 1\n",
         "tests.tests:4: error: keys after a check (line 3)"},
        {"script: menu.mnu\ntest: t\nscreen: \xe4\n",
         "tests.tests:3: error: the line is not UTF-8 (test files are UTF-8)"},
        {"script: puuttuu.mnu\ntest: t\n",
         "tests.tests:1: error: cannot read the script 'puuttuu.mnu': No such file or directory"},
        {"script: puuttuu\ntest: t\n",
         "tests.tests:1: error: cannot read the script 'puuttuu.mnu': No such file or directory"},
        {"script: .\ntest: t\n",
         "tests.tests:1: error: cannot read the script '.': Is a directory"},
        {"script: binary.mnu\ntest: t\n",
         "tests.tests:1: error: 'binary.mnu' is not a menu script (it holds NUL bytes)"},
    };
    // The length is given because the string would otherwise end at the first NUL: 7 bytes of
    // script and 3 NULs make 10.
    write_file("binary.mnu", std::string("[]\nx|1\n\0\0\0", 10));
    for (const Case& c : cases) {
        const outcome o = run(c.text);
        // Status 2 tells a mistake in a test file from 1, a test that failed. The counts are still
        // written, both 0, and the error has to be the first one told, though others may follow.
        EXPECT_EQ(o.status, 2) << c.text;
        EXPECT_EQ(o.out, "0 passed, 0 failed\n") << c.text;
        EXPECT_EQ(o.err.rfind(c.error, 0), 0u) << c.text << "\n" << o.err;
    }
}

TEST_F(MenuTestsTest, EveryMistakeOfAFileIsTold) {
    const outcome o = run("script: menu.mnu\nkeys: 1\ntest: t\nrow 99: x\nbogus: 1\n");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("tests.tests:2: error:"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("tests.tests:4: error:"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("tests.tests:5: error:"), std::string::npos) << o.err;
}

TEST_F(MenuTestsTest, ATestFileThatCannotBeReadIsStatusTwoAndTheOthersStillRun) {
    write_file("good.tests", "script: menu.mnu\ntest: hyvä\nscreen: Päävalikko\n");
    // The missing file is named first, so the pass from good.tests shows that it did not stop the
    // run. Its status 2 outweighs that pass.
    const outcome o = run("", {"missing.tests", "good.tests"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "ok hyvä\n1 passed, 0 failed\n");
    EXPECT_EQ(o.err,
              "missing.tests: error: cannot read the test file: No such file or directory\n");
}

TEST_F(MenuTestsTest, ATestFileAndItsScriptAreFoundFromTheFilesDirectory) {
    std::filesystem::create_directories("sub/deeper");
    // This text differs from the menu.mnu that SetUp wrote in the starting directory, so the test
    // passes just when the script beside t.tests is the one read.
    write_file("sub/deeper/menu.mnu", "[]\nAlihakemiston valikko|1\n[rivi]=|40\n");
    write_file("sub/deeper/first.txt", "eka rivi\n");
    write_file("sub/deeper/t.tests",
               "script: menu.mnu\ntest: here\nscreen: Alihakemiston valikko\n");
    const std::string before = std::filesystem::current_path().string();
    const outcome o = run("", {"sub/deeper/t.tests"});
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(std::filesystem::current_path().string(), before);
}

// Each file's directory is left for the one the tests were started in, also
// when that one may not be read (mode 0311): the next file is found from it.
TEST_F(MenuTestsTest, TheNextFileIsFoundFromAStartingDirectoryThatCannotBeRead) {
    for (const std::string d : {"a", "b"}) {
        std::filesystem::create_directories("start/" + d);
        write_file("start/" + d + "/menu.mnu", SCRIPT);
        write_file("start/" + d + "/t.tests", "script: menu.mnu\ntest: " + d + "\nscreen: Nimi\n");
    }
    // The child may run as nobody, who needs search permission on the scratch directory to get
    // through it. Mode 0311 on start lets files in it be opened by name but not its list be read.
    ASSERT_EQ(0, chmod(here.path().c_str(), 0711));
    ASSERT_EQ(0, chmod("start", 0311));
    // Giving up root cannot be taken back, so it happens in a child process. There the groups are
    // changed before the user id, since a process that is no longer root may not change them. The
    // child leaves by _exit, so the clean-up of the test and its scratch directory is left to the
    // parent.
    const pid_t child = fork();
    if (child == 0) {
        // Root reads every directory: the tests run as nobody.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(90);
        // The codes 90 and 91 differ from the 0, 1 and 2 of run_menu_tests, so the parent's
        // message shows which step failed.
        if (chdir("start") != 0) _exit(91);
        FILE* out = std::fopen("/dev/null", "w");
        std::string a = "a/t.tests", b = "b/t.tests";
        _exit(run_menu_tests({a.data(), b.data()}, nullptr, false, out, out));
    }
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // Put back before the status is judged: a failed ASSERT returns from the test at once, and the
    // directory has to be readable for its contents to be listed and removed.
    ASSERT_EQ(0, chmod("start", 0755));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "2: the second file was looked for in the first's directory";
}

TEST_F(MenuTestsTest, EachTestStartsAFreshEngine) {
    // The first test leaves Liisa in nimi and the third ends in the sub-menu. Matti and the
    // Päävalikko row in the tests after them show that neither is carried over.
    const outcome o =
        run("script: menu.mnu\n"
            "test: a name\nkeys: 1Liisa<Enter>\nvar: nimi = Liisa\n"
            "test: the next starts over\nvar: nimi = Matti\nrow 1: Päävalikko\n"
            "test: in the sub-menu\nkeys: 2\nscreen: Alivalikko\n"
            "test: at the start again\nrow 1: Päävalikko\n");
    EXPECT_EQ(o.status, 0) << o.out;
}

TEST_F(MenuTestsTest, CommandsAreToldNeverRun) {
    // Key 4 chooses the touch command: the line counts as run for the check and ret gets 0, as
    // after a success, yet no file appears.
    const outcome o = run("script: menu.mnu\ntest: t\nkeys: 4\nruns: touch luotu\nvar: ret = 0\n");
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_FALSE(std::filesystem::exists("luotu"));
    // And the program's own dry-run setting is as it was.
    EXPECT_FALSE(engine().settings.dry_run);
    EXPECT_EQ(engine().settings.would_run, nullptr);
}

TEST_F(MenuTestsTest, AClockHoldsForTheTestsBelowAndATestsOwnForItAlone) {
    // The third test is there to show that the second's own clock ended with it. The heading has
    // no seconds, so 03:04:05 is shown as 03:04. Afterwards time_fixed is false again, so the
    // engine is back on the real time.
    const outcome o =
        run("script: menu.mnu\nclock: 2026-12-24 12:00:00\n"
            "test: file's\nscreen: OTSIKKO 24.12.2026 12:00.\n"
            "test: own\nclock: 2030-01-02 03:04:05\nscreen: OTSIKKO 02.01.2030 03:04.\n"
            "test: file's again\nscreen: OTSIKKO 24.12.2026 12:00.\n");
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_FALSE(engine().settings.time_fixed);
}

TEST_F(MenuTestsTest, AVariablesValueMayBeQuotedForItsBlanks) {
    // The menu keeps the two blanks on each side of the value. An unquoted value in a test line is
    // trimmed, so kaksi is compared with "  kaksi  " and fails, while quotes keep the blanks.
    write_file("blanks.mnu", "[v]=  kaksi  |20\n[]\nx|1\n");
    const outcome o =
        run("script: blanks.mnu\ntest: quoted\nvar: v = \"  kaksi  \"\n"
            "test: cut\nvar: v = kaksi\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("ok quoted\nFAIL cut: var v: expected \"kaksi\", found \"  kaksi  \""),
              std::string::npos)
        << o.out;
}

TEST_F(MenuTestsTest, GoldenFilesAreWrittenByUpdateAndThenCompared) {
    const std::string text =
        "script: menu.mnu\nclock: 2026-12-24 12:00:00\ntest: kuva\ngolden: kuva.screen\n";
    // No golden file exists yet; with update set it is written from the screen and the test counts
    // as passed.
    const outcome written = run(text, {"tests.tests"}, true);
    EXPECT_EQ(written.status, 0) << written.out;
    EXPECT_EQ(written.out, "ok kuva\n1 passed, 0 failed\n");
    EXPECT_EQ(written.err, "valikko: wrote kuva.screen\n");
    const std::string golden = read_file("kuva.screen");
    EXPECT_EQ(golden.rfind("OTSIKKO 24.12.2026 12:00.\nPäävalikko\n1 Nimi: Matti.\n", 0), 0u)
        << golden;
    // One line feed for each of the rows 0 to 24, the empty ones at the bottom included.
    EXPECT_EQ(std::count(golden.begin(), golden.end(), '\n'), 25);

    const outcome same = run(text);
    EXPECT_EQ(same.status, 0) << same.out;
    const outcome unchanged = run(text, {"tests.tests"}, true);
    EXPECT_EQ(unchanged.err, "") << "an unchanged golden file is not written again";

    std::string changed = golden;
    // The golden file is edited and not the menu, so the edited words are the expected ones and
    // the real screen is what was found. Matti is on row 2 and OTSIKKO on row 0; row 1 still
    // agrees and is not named.
    changed.replace(changed.find("Matti"), 5, "Maija");
    changed.replace(changed.find("OTSIKKO"), 7, "Otsikko");
    write_file("kuva.screen", changed);
    const outcome differs = run(text);
    EXPECT_EQ(differs.status, 1);
    EXPECT_NE(
        differs.out.find("FAIL kuva: golden kuva.screen: rows 0, 2 differ; row 0 expected "
                         "\"Otsikko 24.12.2026 12:00.\", found \"OTSIKKO 24.12.2026 12:00.\"; "
                         "row 2 expected \"1 Nimi: Maija.\", found \"1 Nimi: Matti.\""),
        std::string::npos)
        << differs.out;
}

int16_t lisaa() {
    // The sum is an int, hence the cast back to the variable's 16 bits.
    set_var_int("n", static_cast<int16_t>(get_var_int("n") + 1));
    return 40;
}
const APP_FUNC APP[] = {{"Lisaa", 0, lisaa}, {nullptr, 0, nullptr}};

TEST_F(MenuTestsTest, TheApplicationsFunctionsRunInTheTests) {
    write_file("app.mnu",
               "[ret]=0|6\n[n]=0|6\n[]\nn @n@ ret @ret@.\nLis\xc3\xa4\xc3\xa4|L|Lisaa\n");
    // Each L calls lisaa once, so n goes from 0 to 1 to 2 and ret is 40 both times. The menu is
    // shown again after the second call, which is why the screen already has the 2.
    const std::string text =
        "script: app.mnu\ntest: t\nkeys: LL\nvar: n = 2\nvar: ret = 40\n"
        "screen: n 2 ret 40\n";
    const outcome o = run(text, {"tests.tests"}, false, APP);
    EXPECT_EQ(o.status, 0) << o.out;
    // Without the table L reaches no function and the same checks fail, so the pass above did come
    // from lisaa.
    const outcome none = run(text);
    EXPECT_EQ(none.status, 1) << "without the application nothing is called: " << none.out;
}

}  // namespace
