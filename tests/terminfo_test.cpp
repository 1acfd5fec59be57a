// The common terminal types come from a table instead of the terminfo
// database: the table must say what the database says, and a database of
// the user's own must still be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/terminal/terminfo.h"
#include "test_support.h"

namespace {

// Walks the built-in table and holds each entry against what the database reader returns for the
// same name. The environment is set first so that a database of the user's own can't take the
// place of either answer.
TEST(Terminfo, TheTableSaysWhatTheDatabaseSays) {
    scoped_env no_terminfo("TERMINFO", nullptr);
    scoped_env no_dirs("TERMINFO_DIRS", nullptr);
    scoped_env no_home("HOME", "/nonexistent");
    int compared = 0;
    // The table has no count; an entry with a null name ends it.
    for (const KnownTerminal* known = known_terminals; known->name; ++known) {
        const TerminalCapabilities table = capabilities_of(known->name, -1);
        EXPECT_TRUE(table.described) << known->name;
        EXPECT_TRUE(table.cursor_addressing) << known->name;
        EXPECT_EQ(table.back_colour_erase, known->back_colour_erase) << known->name;
        const TerminalCapabilities database = read_terminal_capabilities(known->name, -1);
        if (!database.described) continue;  // not in this system's database
        ++compared;
        EXPECT_TRUE(database.cursor_addressing) << known->name;
        EXPECT_EQ(database.back_colour_erase, known->back_colour_erase) << known->name;
    }
    // The checks on the table itself have already run by now, so the skip only says that nothing
    // could be compared with a database.
    if (compared == 0) GTEST_SKIP() << "no terminfo reader or none of the types in its database";
}

// Both calls run in the same environment, so they must agree whatever this system's database
// holds, even when it has no entry for the name.
TEST(Terminfo, OtherTypesComeFromTheDatabase) {
    scoped_env no_terminfo("TERMINFO", nullptr);
    scoped_env no_dirs("TERMINFO_DIRS", nullptr);
    for (const char* term : {"dumb", "vt100", "no-such-terminal-type", ""}) {
        const TerminalCapabilities found = capabilities_of(term, -1);
        const TerminalCapabilities database = read_terminal_capabilities(term, -1);
        EXPECT_EQ(found.described, database.described) << term;
        EXPECT_EQ(found.cursor_addressing, database.cursor_addressing) << term;
        EXPECT_EQ(found.back_colour_erase, database.back_colour_erase) << term;
    }
    const TerminalCapabilities none = capabilities_of(nullptr, -1);
    EXPECT_FALSE(none.described);
}

// An xterm entry of the user's own that lacks back-colour erase, in each
// place the reader searches first: it wins over the table.
TEST(Terminfo, ADatabaseOfTheUsersOwnIsRead) {
    if (std::system("command -v tic >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tic";
    const scratch_directory scratch("terminfo");  // gone however the test ends
    const std::filesystem::path dir = scratch.path();
    std::filesystem::create_directories(dir / "db");
    const std::string source = (dir / "xterm.src").string();
    {
        FILE* f = std::fopen(source.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The entry gives cursor addressing but no bce, so a false back_colour_erase shows that
        // this entry was read. In cup, %i makes the zero-based row and column one-based: row 4,
        // column 9 becomes Esc[5;10H.
        std::fputs("xterm|an xterm of the user's own,\n\tcup=\\E[%i%p1%d;%p2%dH,\n", f);
        std::fclose(f);
    }
    const std::string db = (dir / "db").string();
    // The -o option sends the compiled entry to the scratch directory instead of the user's own
    // database.
    const std::string compile = "tic -x -o '" + db + "' '" + source + "' 2>/dev/null";
    ASSERT_EQ(std::system(compile.c_str()), 0);
    {
        scoped_env terminfo("TERMINFO", db.c_str());
        scoped_env dirs("TERMINFO_DIRS", nullptr);
        const TerminalCapabilities found = capabilities_of("xterm", -1);
        // The skip returns from the whole test, so the blocks below run only once a reader is
        // known to work.
        if (!found.described) GTEST_SKIP() << "no terminfo reader";
        EXPECT_FALSE(found.back_colour_erase) << "TERMINFO";
    }
    {
        scoped_env terminfo("TERMINFO", nullptr);
        scoped_env dirs("TERMINFO_DIRS", db.c_str());
        EXPECT_FALSE(capabilities_of("xterm", -1).back_colour_erase) << "TERMINFO_DIRS";
    }
    {
        std::filesystem::create_directories(dir / "home");
        // Moving the compiled database, not copying it, leaves HOME as the only way to reach the
        // entry.
        std::filesystem::rename(dir / "db", dir / "home" / ".terminfo");
        scoped_env terminfo("TERMINFO", nullptr);
        scoped_env dirs("TERMINFO_DIRS", nullptr);
        scoped_env home("HOME", (dir / "home").c_str());
        EXPECT_FALSE(capabilities_of("xterm", -1).back_colour_erase) << "~/.terminfo";
    }
}

}  // namespace
