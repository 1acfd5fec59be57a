// System command lines: what the shell is given for each reference, what
// is refused and why, and System commands run through the interpreter with
// hostile values.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "interp/budget.h"
#include "interp/commands.h"
#include "interp/engine.h"
#include "interp/lookup.h"
#include "interp/system_command.h"
#include "run.h"
#include "script/codes.h"
#include "script/loader.h"
#include "test_support.h"
#include "valikko.h"

namespace {

const char* refusal_name(shell_refusal r) {
    switch (r) {
        case shell_refusal::none:
            return "none";
        case shell_refusal::too_long:
            return "too long";
        case shell_refusal::unclosed_reference:
            return "unclosed reference";
        case shell_refusal::unsafe_place:
            return "unsafe place";
        case shell_refusal::no_value:
            return "no value";
    }
    return "?";
}

// --- Prepared lines ---------------------------------------------------------

class ShellCommandTest : public testing::Test {
   protected:
    void SetUp() override {
        load_text(
            "[x]=12|5\n"
            "[n]=3|5\n"
            "[item3]=kolme|9\n"
            "[px]=(py)|9\n"
            "[py]=v|9\n"
            "[aB]=ab-arvo|40\n"
            "[self]=(self)|9\n"
            "[word]=a b|9\n");
        for (int16_t n = 0; n < ARG_SLOTS; ++n) set_arg(n, ("arg" + std::to_string(n)).c_str());
    }
    void TearDown() override { reset_engine(); }

    // The line of a System command written as the script writes it.
    static shell_line prepare(const std::string& script_text) {
        return prepare_system_line(coded(script_text).c_str());
    }
};

TEST_F(ShellCommandTest, ReferencesBecomeParameterExpansionsFittingTheirQuotes) {
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"echo (x)", "echo \"${VALIKKO_VALUE_1}\""},
        {"echo \"a (x) b\"", "echo \"a ${VALIKKO_VALUE_1} b\""},
        {"echo 'a (x) b'", "echo 'a '\"${VALIKKO_VALUE_1}\"' b'"},
        {"echo \"`echo (x)`\"", "echo \"`echo \"${VALIKKO_VALUE_1}\"`\""},
        {"echo \"$\\(echo (x)\\)\"", "echo \"$(echo \"${VALIKKO_VALUE_1}\")\""},
        {"echo \"$\\(echo '(x)'\\)\"", "echo \"$(echo ''\"${VALIKKO_VALUE_1}\"'')\""},
        {"echo \\\\\"(x)", "echo \\\"\"${VALIKKO_VALUE_1}\""},
        {"ls (x);echo (2)", "ls \"${VALIKKO_VALUE_1}\";echo \"${VALIKKO_VALUE_2}\""},
        {"echo a;b | c", "echo a;b | c"},
        {"echo \\(x\\)", "echo (x)"},
        {"true \\# it's\\necho (x)", "true # it's\necho \"${VALIKKO_VALUE_1}\""},
        {"x=(x) sh -c 'echo \"$x $1\"' sh (x)",
         "x=\"${VALIKKO_VALUE_1}\" sh -c 'echo \"$x $1\"' sh \"${VALIKKO_VALUE_2}\""},
    };
    for (const Case& c : cases) {
        const shell_line line = prepare(c.text);
        EXPECT_EQ(c.line, line.text) << c.text;
        EXPECT_TRUE(line.runnable()) << c.text << ": " << refusal_name(line.refusal);
        for (std::size_t i = 0; i < line.value_at.size(); ++i)
            EXPECT_EQ("${VALIKKO_VALUE_" + std::to_string(i + 1) + "}",
                      line.text.substr(line.value_at[i], 17 + std::to_string(i + 1).size()))
                << c.text;
    }
}

// What a dry run tells: the line as the shell gets it, each value written
// in at its place.
TEST_F(ShellCommandTest, ADryRunTellsTheLineWithItsValuesInPlace) {
    struct Case {
        const char* text;
        const char* told;
    };
    const Case cases[] = {
        {"echo (x)", "echo 12"},
        {"echo \"a (x) b\" 'c (x) d' e(x)f", "echo \"a 12 b\" 'c 12 d' e12f"},
        {"echo '(x)' \"(word)\"", "echo '12' \"a b\""},
        {"ls", "ls"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.told, line_with_values(prepare(c.text))) << c.text;
}

TEST_F(ShellCommandTest, RefusedLinesFetchNoValueAndSayWhere) {
    struct Case {
        const char* text;
        shell_refusal why;
        std::size_t column;  // of the cause, in the line as written; 0: none
    };
    using sr = shell_refusal;
    const Case cases[] = {
        {"find . -name \\\\(x)\"", sr::unsafe_place, 15},         // after a backslash
        {"echo $(item3)", sr::unsafe_place, 7},                   // after a '$'
        {"true \\# (x)", sr::unsafe_place, 8},                    // in a comment
        {"echo (item3) $\\(\\((x)\\)\\)", sr::unsafe_place, 14},  // arithmetic
        {"cat <<E\\n(x)\\nE\\n", sr::unsafe_place, 5},            // a here-document
        {"echo (x) '(x)", sr::unsafe_place, 10},                  // an open quote
        {"touch made(x", sr::unclosed_reference, 0},
        {"rm -rf dir/(x", sr::unclosed_reference, 0},
    };
    for (const Case& c : cases) {
        const shell_line line = prepare(c.text);
        EXPECT_STREQ(refusal_name(c.why), refusal_name(line.refusal)) << c.text;
        EXPECT_TRUE(line.values.empty()) << c.text;
        if (c.column) {
            EXPECT_EQ(c.column, line_column(line, line.analysis.at)) << c.text;
        }
    }
}

// Arithmetic reads names as well as numbers: no value stands in it, not even
// a number.
TEST_F(ShellCommandTest, NoValueStandsInArithmetic) {
    for (const char* value : {"5", "-5", "0", "a[$(id)]"}) {
        ASSERT_EQ(0, set_var("aB", value));
        EXPECT_FALSE(prepare("echo $\\(\\(1+(aB)\\)\\)").runnable()) << value;
    }
}

TEST_F(ShellCommandTest, ValuesAreExpandedFullyDecodedAndLoseLeftoverCodes) {
    struct Case {
        const char* value;  // script characters, set into aB; null: leave it
        const char* text;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {nullptr, "echo (px)", {"v"}},
        {nullptr, "echo (self)", {"self"}},
        {nullptr, "echo (item(n))", {"kolme"}},
        {nullptr, "echo (nosuch)x", {""}},
        {nullptr, "echo (2) (%3)", {"arg2", "arg3"}},
        {"a(b", "echo (aB)", {"a"}},
        {"a)b", "echo (aB)", {"ab"}},
        {"$(x);'", "echo (aB)", {"$12;'"}},
        {"#|[]@;", "echo (aB)", {"#|[]@;"}},
    };
    for (const Case& c : cases) {
        if (c.value) {
            ASSERT_EQ(set_var("aB", coded(c.value).c_str()), 0);
        }
        EXPECT_EQ(prepare(c.text).values, c.values) << c.text;
    }
}

TEST_F(ShellCommandTest, LengthCountsTheValuesInPlaceAndStaysBounded) {
    const std::string longest = "echo " + std::string(118, 'z');
    EXPECT_TRUE(prepare(longest).runnable());
    EXPECT_EQ(shell_refusal::too_long, prepare(longest + "z").refusal);
    // "a b" three times in place: 5 + 3 * 3 = 14 characters.
    EXPECT_EQ(14u, prepare("echo (word)(word)(word)").shown_length);
    const shell_line many = prepare("echo " + std::string(5000, 'z'));
    EXPECT_EQ(shell_refusal::too_long, many.refusal);
    std::string refs = "echo ";
    for (int i = 0; i < 300; ++i) refs += "(x)";
    const shell_line line = prepare(refs);
    EXPECT_EQ(shell_refusal::too_long, line.refusal);
    EXPECT_EQ(300u, line.values.size());
    EXPECT_TRUE(prepare_system_line(nullptr).text.empty());
}

// --- System commands run through the interpreter ------------------------------

// Each finding as the script writes it: the value, the command, the `ret` it
// leaves, and what the command writes to the file "out" (null: no file).
class SystemCommandTest : public EngineTest {
   protected:
    void SetUp() override {
        EngineTest::SetUp();
        load_fresh_text("[ret]=|6\n[v]=|200\n[] Alku\n1|1|\n");
    }
    void run_system(const std::string& command) {
        std::string text = coded("@" + command + "@");
        run_commands(text.data());
    }
    static bool exists(const char* path) { return access(path, F_OK) == 0; }
    static std::string read_file(const char* path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    scratch_directory dir{"shell_system"};
};

TEST_F(SystemCommandTest, ReviewFindingsRunNothingButTheAuthorsCommand) {
    const std::string find_exec = "q -o -exec touch canary ; -o -name q";
    struct Case {
        std::string value;
        const char* command;
        int ret;
        std::optional<std::string> out;  // what the command wrote to "out"
    };
    const Case cases[] = {
        // A backslash before the quote that follows the reference.
        {find_exec, "System find . -name \\\\(v)\" >out", -1, std::nullopt},
        // Quotes in a comment on an earlier line; a here-document.
        {find_exec, "System true \\# it's\\nfind . -name \"(v)\" >out", 0, ""},
        {find_exec, "System true \\# say \"hi\\nfind . -name (v) >out", 0, ""},
        {find_exec, "System cat <<E >out\\n(v)\\nE\\n", -1, std::nullopt},
        // Arithmetic takes no value.
        {"5", "System echo $\\(\\( (v) + 1 \\)\\) >out", -1, std::nullopt},
        {"x[$(touch canary)]", "System echo $\\(\\( (v) + 1 \\)\\) >out", -1, std::nullopt},
        // A case inside a substitution after a function definition.
        {"x -o -exec touch canary ;",
         "System echo \"$\\(f\\(\\) case a in a\\) find . -maxdepth 0 -name (v);; esac; f\\)\" "
         ">out",
         -1, std::nullopt},
        // An unclosed reference: the cut command must not run.
        {"", "System touch out(v", -1, std::nullopt},
        {"", "System rm -rf dir/(v", -1, std::nullopt},
        // The command word from a value: no System command of the script's.
        {"System", "(v) touch out", -1, std::nullopt},
        // The safe way to hand a value to a second shell.
        {find_exec, "System sh -c 'printf %s \"$1\"' sh (v) >out", 0, find_exec},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(0, mkdir("dir", 0700));
        ASSERT_EQ(0, set_var("v", c.value.c_str()));
        ASSERT_EQ(0, set_var_int("ret", 99));
        run_system(c.command);
        EXPECT_EQ(c.ret, get_var_int("ret"));
        EXPECT_FALSE(exists("canary")) << "a value ran as a command";
        EXPECT_TRUE(exists("dir"));
        if (c.out) {
            EXPECT_EQ(*c.out, read_file("out"));
        } else {
            EXPECT_FALSE(exists("out"));
        }
        std::remove("out");
        std::remove("canary");
        rmdir("dir");
    }
}

TEST_F(SystemCommandTest, ALiteralSystemTextGivenToTheTableRunsWithoutValues) {
    std::string plain = coded("System printf x >out");
    run_command(plain.data());
    EXPECT_EQ(0, get_var_int("ret"));
    EXPECT_EQ("x", read_file("out"));
    std::string with_reference = coded("System printf (v) >ref");
    run_command(with_reference.data());
    EXPECT_EQ(-1, get_var_int("ret"));
    EXPECT_FALSE(exists("ref"));
}

// A menu runs commands all day: the values handed to them leave the
// environment afterwards and leave nothing behind in memory.
TEST_F(SystemCommandTest, ValuesLeaveNothingBehind) {
    const auto run_with = [&](int i) {
        ASSERT_EQ(0, set_var("v", ("value " + std::to_string(i) + std::string(90, 'x')).c_str()));
        run_system("System test -n (v)");
        ASSERT_EQ(0, get_var_int("ret"));
    };
    run_with(0);
    EXPECT_EQ(nullptr, std::getenv("VALIKKO_VALUE_1"));
#ifndef VALIKKO_SANITIZED
    // The test console records every command; it forgets them between the
    // measured rounds, so what is left is the engine's.
    const auto round = [&](int first) {
        for (int i = first; i < first + 400; ++i) run_with(i);
        screen.forget_shell_commands();
        return mallinfo2().uordblks;
    };
    const std::size_t before = round(1);
    EXPECT_LT(round(401), before + 4096) << "every value kept costs about 120 bytes";
#endif
}

}  // namespace
