// The loader takes a script's lines from its whole text at once; they must
// be the lines the string library's line reader gives for the same file as
// a text stream: CR before LF dropped, a final Ctrl+Z not text, 299
// characters kept. Random files of the bytes that matter, read from the
// file and from the same text in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "mjonot.h"
#include "script/loader.h"
#include "test_support.h"

namespace {

class line_texts : public load_observer {
   public:
    void line_read(const script_line& line) override { lines.emplace_back(line.text); }
    std::vector<std::string> lines;
};

std::vector<std::string> loader_lines(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    line_texts observer;
    MENU_TABLE table{};
    load_script(file, table, nullptr, &observer);
    release_script(table);
    std::fclose(file);
    return observer.lines;
}

std::vector<std::string> text_lines(const std::string& bytes) {
    line_texts observer;
    MENU_TABLE table{};
    load_script_text(bytes.data(), bytes.size(), table, nullptr, &observer);
    release_script(table);
    return observer.lines;
}

std::vector<std::string> library_lines(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    std::vector<std::string> lines;
    char line[SCRIPT_LINE_SIZE];
    while (f_lue_jono(file, line, SCRIPT_LINE_SIZE) >= 0) lines.emplace_back(line);
    std::fclose(file);
    return lines;
}

TEST(LoaderLines, AreTheLinesOfTheTextStream) {
    std::mt19937 random(1222);
    // Comments only, so that nothing but the lines matters.
    const std::string alphabet = "##ab \r\r\n\n\x1a";
    for (int n = 0; n < 3000; ++n) {
        std::string bytes;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) bytes += alphabet[random() % alphabet.size()];
        if (random() % 8 == 0) bytes += std::string(290 + random() % 20, '#') + "\r\n";
        if (random() % 8 == 0) bytes += std::string(299, '#');
        if (random() % 4 == 0) bytes += "\x1a";
        if (random() % 8 == 0) bytes += std::string(1, '\0') + "#";
        const std::string path = write_temp_file("loader_lines", bytes);
        const std::vector<std::string> expected = library_lines(path);
        ASSERT_EQ(loader_lines(path), expected) << testing::PrintToString(bytes);
        ASSERT_EQ(text_lines(bytes), expected) << testing::PrintToString(bytes);
        std::remove(path.c_str());
    }
}

}  // namespace
