// System command lines: the quote tracker's rules, what the shell is given
// for each reference, what is refused, the second-shell check, and System
// commands run through the interpreter with hostile values.
#include "interp/shell_command.h"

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
#include "run.h"
#include "script/codes.h"
#include "script/loader.h"
#include "test_support.h"
#include "valikko.h"

namespace {

const char* context_name(shell_context c) {
    switch (c) {
        case shell_context::unquoted:
            return "unquoted";
        case shell_context::single_quoted:
            return "single";
        case shell_context::double_quoted:
            return "double";
        case shell_context::arithmetic:
            return "arithmetic";
        case shell_context::refused:
            return "refused";
    }
    return "?";
}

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

// --- The tracker on its own -------------------------------------------------

// What the tracker makes of a reference standing right after the text.
TEST(ShellQuoteTracker, PlacesFollowTheShellsQuotingRules) {
    struct Case {
        const char* before;
        shell_context expected;
    };
    using sc = shell_context;
    const Case cases[] = {
        {"echo ", sc::unquoted},
        {"echo a", sc::unquoted},
        {"echo 'a", sc::single_quoted},
        {"echo \"a", sc::double_quoted},
        {"echo 'a\\'", sc::unquoted},  // no escape inside single quotes
        {"echo \"it's ", sc::double_quoted},
        {"echo \"\\\"", sc::double_quoted},
        {"echo \"\\a", sc::double_quoted},
        {"echo \\'", sc::unquoted},
        {"echo \\\"", sc::unquoted},
        {"echo \\", sc::refused},     // the expansion's quote would be escaped
        {"echo \"a\\", sc::refused},  // and its $
        {"echo $", sc::refused},
        {"echo \"$", sc::refused},
        {"echo $# ", sc::unquoted},
        {"echo ${#x} ", sc::unquoted},
        {"echo ${x:-", sc::refused},
        {"echo \"${x:-", sc::refused},
        // Comments: a '#' that starts a word, to the end of the line.
        {"true # it's", sc::refused},
        {"true # it's\necho ", sc::unquoted},
        {"true # say \"hi\necho ", sc::unquoted},
        {"echo a#b ", sc::unquoted},
        {"echo \\#b ", sc::unquoted},
        {"echo x;#b\necho '", sc::single_quoted},
        {"echo \\\n#b\necho ", sc::unquoted},  // a continuation keeps the word start
        {"(echo a)#it's\necho ", sc::unquoted},
        {"echo $(echo a)#b '", sc::single_quoted},
        // Here-documents of both kinds, quoted or not.
        {"cat <<E\n", sc::refused},
        {"cat <<E\nit's \"\nE\necho ", sc::unquoted},
        {"cat <<'E' >x\n`\nE\necho \"", sc::double_quoted},
        {"cat <<\"E\"\n$(\nE\necho '", sc::single_quoted},
        {"cat <<\\E\n'\nE\necho ", sc::unquoted},
        {"cat <<-E\n\t'\n\tE\necho ", sc::unquoted},
        {"cat <<E\n'\n\tE\n", sc::refused},  // without '-' the tab is part of the line
        {"cat <<A <<B\n'\nA\n\"\nB\necho ", sc::unquoted},
        {"cat <<E; echo '\nE\n'\necho ", sc::refused},  // a newline in quotes first
        {"cat <<", sc::refused},
        {"cat <<E", sc::refused},
        {"cat <<<", sc::refused},
        {"cat <<E\nab\\\nE\nE\necho ", sc::refused},
        // Substitutions, arithmetic and parameter expansions.
        {"echo \"$(echo '", sc::single_quoted},
        {"echo \"$(echo ", sc::unquoted},
        {"echo \"$(echo \"", sc::double_quoted},
        {"echo \"`echo ", sc::unquoted},
        {"echo \"`echo \"", sc::double_quoted},
        {"echo `echo \"", sc::refused},  // the output is split: no single word
        {"echo $(echo ", sc::refused},
        {"x=$(echo ", sc::refused},
        {"echo \"$(echo $(echo ", sc::refused},
        {"echo $((1+$(echo ", sc::refused},
        {"echo \"$(echo \"$(echo '", sc::single_quoted},
        {"echo \"`echo \\", sc::refused},
        {"echo \"`echo '`'", sc::refused},
        {"echo $((1+", sc::arithmetic},
        {"echo \"$(( (2)*", sc::arithmetic},
        {"echo $((x", sc::refused},
        {"echo $((x1", sc::refused},
        {"echo $((12", sc::arithmetic},
        {"echo $((1)", sc::refused},
        {"echo $((1)) ", sc::unquoted},
        {"(( ", sc::arithmetic},
        {"echo $(\\\n(", sc::arithmetic},  // $(( after a continuation
        {"echo \"$( (", sc::unquoted},
        {"echo $(echo a) ", sc::unquoted},
        // What bash reads otherwise than sh, and what is not followed.
        {"echo $'a' ", sc::refused},
        {"echo $\"a\" ", sc::refused},
        {"echo $[1] ", sc::refused},
        {"[[ ", sc::refused},
        {"a[", sc::refused},
        {"x=1 a[", sc::refused},
        {"echo a[", sc::unquoted},
        {"echo \"$(case x in a) ", sc::refused},
        {"case x in a) echo ", sc::unquoted},
    };
    for (const Case& c : cases) {
        shell_quote_tracker quotes;
        quotes.feed(c.before);
        EXPECT_STREQ(context_name(c.expected), context_name(quotes.reference_context()))
            << c.before;
    }
}

TEST(ShellQuoteTracker, FinishTellsWhetherTheLineEndedCleanly) {
    struct Case {
        const char* line;
        bool clean;
    };
    const Case cases[] = {
        {"echo a; echo 'b' \"c\" $(d) `e` $((1)) ${f}", true},
        {"true # it's", true},
        {"cat <<E\nx\nE", false},  // the delimiter line needs its newline
        {"cat <<E\nx\nE\n", true},
        {"echo 'a", false},
        {"echo \"a", false},
        {"echo $(a", false},
        {"echo ${a", false},
        {"echo a\\", false},
        {"echo $'a'", false},
    };
    for (const Case& c : cases) {
        shell_quote_tracker quotes;
        quotes.feed(c.line);
        EXPECT_EQ(c.clean, quotes.finish()) << c.line;
    }
}

// --- Prepared lines ---------------------------------------------------------

class ShellCommandTest : public testing::Test {
   protected:
    void SetUp() override {
        const std::string path = write_temp_file("shell_command_test",
                                                 "[x]=12|5\n"
                                                 "[n]=3|5\n"
                                                 "[item3]=kolme|9\n"
                                                 "[px]=(py)|9\n"
                                                 "[py]=v|9\n"
                                                 "[aB]=ab-arvo|40\n"
                                                 "[self]=(self)|9\n"
                                                 "[word]=a b|9\n");
        MENU_RUN run{nullptr, 0, nullptr};
        ASSERT_EQ(load_menu_file(path.c_str(), &run, nullptr), 0);
        std::remove(path.c_str());
        for (int16_t n = 0; n < ARG_SLOTS; ++n) set_arg(n, ("arg" + std::to_string(n)).c_str());
    }
    void TearDown() override { reset_engine(); }

    // The line of a System command written as the script writes it.
    static shell_line prepare(const std::string& script_text) {
        return prepare_shell_line(coded(script_text).c_str());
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
        {"echo $\\(\\((x)+1\\)\\)", "echo $((${VALIKKO_VALUE_1}+1))"},
        {"true \\# it's\\necho (x)", "true # it's\necho \"${VALIKKO_VALUE_1}\""},
        {"cat <<E\\nit's\\nE\\necho (x)", "cat <<E\nit's\nE\necho \"${VALIKKO_VALUE_1}\""},
        {"x=(x) sh -c 'echo \"$1\"' sh (x)",
         "x=\"${VALIKKO_VALUE_1}\" sh -c 'echo \"$1\"' sh \"${VALIKKO_VALUE_2}\""},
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

TEST_F(ShellCommandTest, PlacesWithoutCertaintyAreRefused) {
    struct Case {
        const char* text;
        shell_refusal why;
    };
    using sr = shell_refusal;
    const Case cases[] = {
        {"find . -name \\\\(x)\"", sr::unsafe_place},  // after a backslash
        {"echo $(x)", sr::unsafe_place},               // after a '$'
        {"true \\# (x)", sr::unsafe_place},            // in a comment
        {"cat <<E\\n(x)\\nE\\n", sr::unsafe_place},    // in a here-document
        {"cat <<(x)\\nE\\n", sr::unsafe_place},        // as its delimiter
        {"echo ${HOME:-(x)}", sr::unsafe_place},
        {"echo $\\(\\((word)\\)\\)", sr::unsafe_place},  // arithmetic, no number
        {"echo $\\(\\(a(x)\\)\\)", sr::unsafe_place},    // arithmetic, after a name
        {"echo $'\\\\'' (x)", sr::unsafe_place},
        {"[[ (x) -eq 1 ]]", sr::unsafe_place},
        {"a[(x)]=1", sr::unsafe_place},
        {"echo '(x)", sr::unsafe_place},  // the line does not end cleanly
        {"touch made(x", sr::unclosed_reference},
        {"rm -rf dir/(x", sr::unclosed_reference},
    };
    for (const Case& c : cases) {
        const shell_line line = prepare(c.text);
        EXPECT_STREQ(refusal_name(c.why), refusal_name(line.refusal))
            << c.text << " -> " << line.text;
    }
}

TEST_F(ShellCommandTest, OnlyAPlainDecimalNumberStandsInArithmetic) {
    struct Case {
        const char* value;
        bool runs;
    };
    const Case cases[] = {
        {"5", true},    {"-5", true},   {"+12", true}, {"0", true},   {"", false},
        {"007", false}, {"1e3", false}, {"x", false},  {"1 ", false}, {"a[$(id)]", false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, set_var("aB", c.value));
        EXPECT_EQ(c.runs, prepare("echo $\\(\\(1+(aB)\\)\\)").runnable()) << "'" << c.value << "'";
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
    EXPECT_TRUE(prepare_shell_line(nullptr).text.empty());
}

// --- Text handed to a second shell ------------------------------------------

TEST(SecondShell, ReferencesInTextThatASecondShellRunsAreFound) {
    struct Case {
        const char* command;
        bool reaches;
    };
    const Case cases[] = {
        {"System sh -c 'echo (v)'", true},
        {"System bash -c \"echo (v)\"", true},
        {"System /bin/dash -ec 'echo (v)'", true},
        {"System sh -c \"$\\(echo (v)\\)\"", true},
        {"System sudo -u x sh -c 'echo (v)'", true},
        {"System find . -exec sh -c 'echo (v)' {} +", true},
        {"System su -c 'echo (v)' root", true},
        {"System su root -c \"rm (v)\"", true},
        {"System su --command='echo (v)'", true},
        {"System ssh host ls (v)", true},
        {"System ssh -p 22 -l me host 'ls (v)'", true},
        {"System eval \"echo (v)\"", true},
        {"System x=1 eval echo (v)", true},
        {"System command eval (v)", true},
        {"System builtin eval x(v)", true},
        {"System trap (v) EXIT; true", true},
        {"System trap - (v)", false},  // a signal's name, no code
        {"System printf '%s' (v) | sh", true},
        {"System echo (v) | bash -s", true},
        {"System \\(echo (v)\\) | sh", true},
        {"echo (v) | ssh host", true},
        // Found also after a refused reference earlier in the line.
        {"System printf %s \"\\\\(v)\"; sh -c \"echo (v)\"", true},
        // The safe forms: the value is an argument, not code.
        {"System sh -c 'echo \"$1\"' sh (v)", false},
        {"System sh script.sh (v)", false},
        {"System ssh (v) ls", false},
        {"System su (v) -c 'ls'", false},
        {"System echo (v); sh -c 'ls'", false},
        {"System echo (v) | cat", false},
        {"System echo (v) || sh", false},
        {"System echo (v); echo x | sh", false},
        {"System echo eval (v)", false},
        {"System echo 'sh -c (v)'", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.reaches, reference_reaches_second_shell(coded(c.command).c_str())) << c.command;
    EXPECT_FALSE(reference_reaches_second_shell(nullptr));
}

// --- System commands run through the interpreter ------------------------------

// Each finding as the script writes it: the value, the command, the `ret` it
// leaves, and what the command writes to the file "out" (null: no file).
class SystemCommandTest : public EngineTest {
   protected:
    void SetUp() override {
        EngineTest::SetUp();
        load_fresh_text("shell_system", "[ret]=|6\n[v]=|200\n[] Alku\n1|1|\n");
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
        // Quotes in a comment on an earlier line, or in a here-document.
        {find_exec, "System true \\# it's\\nfind . -name \"(v)\" >out", 0, ""},
        {find_exec, "System true \\# say \"hi\\nfind . -name (v) >out", 0, ""},
        {find_exec, "System cat <<E >/dev/null\\nit's\\nE\\nfind . -name \"(v)\" >out", 0, ""},
        {find_exec, "System cat <<E >out\\n(v)\\nE\\n", -1, std::nullopt},
        // Arithmetic: a number goes in unquoted; anything else is refused.
        {"5", "System echo $\\(\\( (v) + 1 \\)\\) >out", 0, "6\n"},
        {"x[$(touch canary)]", "System echo $\\(\\( (v) + 1 \\)\\) >out", -1, std::nullopt},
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
