// RL: the first line of a file, read with a bound, in code page 437 whether
// the file is code page 437 or UTF-8.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "interp/commands.h"
#include "script/codes.h"
#include "test_support.h"
#include "valikko.h"

namespace {

class ReadLineTest : public EngineTest {
   protected:
    void SetUp() override {
        EngineTest::SetUp();
        load_fresh_text("[line]=|100\n[tiny]=|5\n[]\nx|x|\n");
    }
    void read_into(const std::string& path, const char* variable) {
        set_var(variable, "unchanged");
        std::string text = coded("@RL " + path + ";" + variable + "@");
        run_commands(text.data());
    }
};

TEST_F(ReadLineTest, Utf8FilesGiveTheirCodePage437Form) {
    struct Case {
        const char* what;
        std::string content;
        const char* variable;
        std::string value;
    };
    std::string hundred_umlauts;
    for (int i = 0; i < 100; ++i) hundred_umlauts += "\xC3\xA4";
    const std::vector<Case> cases = {
        {"UTF-8", "k\xC3\xA4ytt\xC3\xA4j\xC3\xA4\nnext\n", "line", "k\x84ytt\x84j\x84"},
        {"BOM",
         "\xEF\xBB\xBF"
         "abc\n",
         "line", "abc"},
        {"BOM and UTF-8", "\xEF\xBB\xBF\xC3\xB6\n", "line", "\x94"},
        {"BOM alone", "\xEF\xBB\xBF", "line", ""},
        {"invalid UTF-8 stays code page 437", "k\x84ytt\xC3\n", "line", "k\x84ytt\xC3"},
        {"a character code page 437 lacks", "5\xE2\x82\xAC\n", "line", "5?"},
        // The degree sign is the code of '#' in code page 437: dropped as
        // every internal code is.
        {"a character that is a code",
         "20\xC2\xB0"
         "C\n",
         "line", "20C"},
        {"79 characters, counted in code page 437", hundred_umlauts + "\n", "line",
         std::string(79, '\x84')},
        {"a small variable", "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\n", "tiny",
         std::string(5, '\x84')},
    };
    for (const Case& c : cases) {
        read_into(write_temp_file("read_line_text", c.content, ".txt"), c.variable);
        EXPECT_EQ(value_of(c.variable), c.value) << c.what;
    }
}

// A first line is read up to 64 KiB; one without an end within them is no
// line, and RL leaves the variable as it was.
TEST_F(ReadLineTest, GivesUpOnAFirstLineLongerThan64KiB) {
    const std::size_t bound = 64 * 1024;
    struct Case {
        const char* what;
        std::string content;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"a line of the bound's length", std::string(bound, 'a') + "\nnext\n",
         std::string(79, 'a')},
        {"a last line of the bound's length", std::string(bound, 'b'), std::string(79, 'b')},
        {"a line one longer", std::string(bound + 1, 'c') + "\n", "unchanged"},
        {"no line end at all", std::string(3 * bound, 'd'), "unchanged"},
    };
    for (const Case& c : cases) {
        read_into(write_temp_file("read_line_long", c.content, ".txt"), "line");
        EXPECT_EQ(value_of("line"), c.value) << c.what;
    }
}

// A 4 GiB file without a line end (sparse: it takes no room) costs RL only
// its bound's reading.
TEST_F(ReadLineTest, AHugeFileWithoutLineEndsReturnsAtOnce) {
    const std::string path = write_temp_file("read_line_sparse", "", ".txt");
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, off_t{4} << 30));
    close(fd);
    read_into(path, "line");
    EXPECT_EQ(value_of("line"), "unchanged");
    unlink(path.c_str());
}

}  // namespace
