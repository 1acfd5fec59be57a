// System command lines: what the shell parses and what it gets as values.
#include "interp/shell_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interp/budget.h"
#include "interp/engine.h"
#include "interp/lookup.h"
#include "interp/scoped_text.h"
#include "run.h"
#include "script/codes.h"
#include "script/loader.h"
#include "test_support.h"
#include "valikko.h"

namespace {

struct Prepared {
    std::string line;  // with the internal codes turned back
    std::vector<std::string> values;
};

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
                                                 "[self]=(self)|9\n");
        MENU_RUN run{nullptr, 0, nullptr};
        ASSERT_EQ(load_menu_file(path.c_str(), &run, nullptr), 0);
        std::remove(path.c_str());
        for (int16_t n = 0; n < ARG_SLOTS; ++n) set_arg(n, ("arg" + std::to_string(n)).c_str());
    }
    void TearDown() override {
        reset_shell_values();
        reset_engine();
    }

    static Prepared prepare(const std::string& script_text) {
        heap_text line(prepare_shell_command(coded(script_text).c_str()));
        Prepared out;
        if (!line) return out;
        for (const char* p = line.get(); *p; ++p) {
            char c = *p;
            for (const CODE_PAIR* pair = script_codes; pair->character; ++pair)
                if (same_code(c, pair->code)) c = pair->character;
            out.line += c;
        }
        out.values = prepared_shell_values();
        return out;
    }
};

TEST_F(ShellCommandTest, ReferencesBecomeParameterExpansionsFittingTheirQuotes) {
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"System echo (x)", "System echo \"${VALIKKO_VALUE_1}\""},
        {"System echo \"a (x) b\"", "System echo \"a ${VALIKKO_VALUE_1} b\""},
        {"System echo 'a (x) b'", "System echo 'a '\"${VALIKKO_VALUE_1}\"' b'"},
        {"System echo \"`echo (x)`\"", "System echo \"`echo \"${VALIKKO_VALUE_1}\"`\""},
        {"System echo \"$\\(echo (x)\\)\"", "System echo \"$(echo \"${VALIKKO_VALUE_1}\")\""},
        {"System echo \\\\\"(x)", "System echo \\\"\"${VALIKKO_VALUE_1}\""},
        {"System ls (x);echo (2)", "System ls \"${VALIKKO_VALUE_1}\";echo \"${VALIKKO_VALUE_2}\""},
        {"System echo a;b | c", "System echo a;b | c"},
        {"System echo \\(x\\)", "System echo (x)"},
        {"System echo (x) (y", "System echo \"${VALIKKO_VALUE_1}\" "},
    };
    for (const Case& c : cases) EXPECT_EQ(prepare(c.text).line, c.line) << c.text;
}

TEST_F(ShellCommandTest, ValuesAreExpandedFullyDecodedAndLoseLeftoverCodes) {
    struct Case {
        const char* value;  // script characters, set into aB; null: leave it
        const char* text;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {nullptr, "System echo (px)", {"v"}},
        {nullptr, "System echo (self)", {"self"}},
        {nullptr, "System echo (item(n))", {"kolme"}},
        {nullptr, "System echo (nosuch)x", {""}},
        {nullptr, "System echo (2) (%3)", {"arg2", "arg3"}},
        {"a(b", "System echo (aB)", {"a"}},
        {"a)b", "System echo (aB)", {"ab"}},
        {"$(x);'", "System echo (aB)", {"$12;'"}},
    };
    for (const Case& c : cases) {
        if (c.value) {
            ASSERT_EQ(set_var("aB", coded(c.value).c_str()), 0);
        }
        EXPECT_EQ(prepare(c.text).values, c.values) << c.text;
    }
}

TEST_F(ShellCommandTest, LongLinesStayBounded) {
    EXPECT_LE(prepare("System echo " + std::string(5000, 'z')).line.size(), 4000u);
    std::string refs = "System echo ";
    for (int i = 0; i < 300; ++i) refs += "(x)";
    EXPECT_LE(prepare(refs).values.size(), 300u);
    EXPECT_EQ(prepare_shell_command(nullptr), nullptr);
}

}  // namespace
