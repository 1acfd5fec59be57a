// The loader reads an item line of its own in one pass over the raw line,
// and what follows a header's type character from the line decoded whole.
// Both must give the same item, wherever in the line's blocks the script
// characters, escapes and field codes fall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "interp/engine.h"
#include "run.h"
#include "script/codes.h"
#include "script/loader.h"
#include "test_support.h"
#include "valikko.h"

namespace {

std::string field(const char* text) {
    return text == NO_TEXT ? "<none>" : std::string(text);
}

std::string item_text(const MENU_ITEM& item) {
    return field(item.text) + " | " + field(item.keys) + " | " + field(item.action) + " | " +
           std::to_string(item.size);
}

// Pieces that end a plain run or change the line's length, mixed with plain
// letters and blanks; the ones that end the line or its fields are rarer,
// so that most lines run on through several blocks.
const char* const pieces[] = {"(",      ")",    "]",     "@",    ";",      "\\\\", "\\n",
                              "\\0x41", "\\0x", "\\x",   "\\#",  "\xfa",   "\xff", " ",
                              "   ",    "\t",   "Kohta", "[S1]", "\\0x141"};
const char* const field_ends[] = {"|", "\\0xF9", "\xf9"};
const char* const line_ends[] = {"#", "\\0xf8", "\xf8", "\\0x00", "\\0", "\\"};

template <std::size_t N>
const char* any_of(std::mt19937& random, const char* const (&choices)[N]) {
    return choices[random() % N];
}

// A line that starts with a plain letter, so that it is an item line on its
// own and the first item after a header's '+'. It may end inside an escape.
std::string random_line(std::mt19937& random, std::size_t length) {
    std::string line = "k";
    while (line.size() < length) {
        const unsigned pick = random() % 1000;
        if (pick < 3)
            line += any_of(random, line_ends);
        else if (pick < 15)
            line += any_of(random, field_ends);
        else if (pick < 300)
            line += any_of(random, pieces);
        else
            line += static_cast<char>('a' + random() % 26);
    }
    line.resize(length);
    return line;
}

struct pair_case {
    std::string line;
    std::string own_line;      // the item read from a line of its own
    std::string after_header;  // the item read after the header's type character
};

// Loads sections [A<n>] with the line as an item of its own and [B<n>]+ with
// the line right after the '+', for a batch of lines.
std::vector<pair_case> load_pairs(const std::vector<std::string>& lines, char type) {
    std::string script;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        script += "[A" + std::to_string(n) + "]" + type + "\n" + lines[n] + "\n";
        script += "[B" + std::to_string(n) + "]" + type + lines[n] + "\n";
    }
    reset_engine();
    MENU_RUN run{nullptr, 0, nullptr};
    EXPECT_EQ(load_menu_text(script.data(), script.size(), &run, nullptr), 0);
    std::vector<pair_case> cases;
    const MENU_TABLE& table = menu_table();
    for (std::size_t n = 0; n < lines.size() && 2 * n + 1 < static_cast<std::size_t>(table.count);
         ++n) {
        const MENU* own = decoded_section(table.menus[2 * n]);
        const MENU* after = decoded_section(table.menus[2 * n + 1]);
        // The header line's own empty item comes first in [A<n>].
        cases.push_back({lines[n], own->count == 2 ? item_text(own->items[1]) : "<missing>",
                         after->count == 1 ? item_text(after->items[0]) : "<missing>"});
    }
    release_menu_table();
    return cases;
}

void expect_same_items(char type, std::size_t max_length, unsigned seed) {
    std::mt19937 random(seed);
    int failures = 0;
    for (int batch = 0; batch < 8; ++batch) {
        std::vector<std::string> lines;
        for (int n = 0; n < MAX_MENUS / 2; ++n)
            lines.push_back(random_line(random, 1 + random() % max_length));
        for (const pair_case& c : load_pairs(lines, type)) {
            if (c.own_line == c.after_header) continue;
            if (++failures > 10) continue;
            ADD_FAILURE() << "line \"" << c.line << "\"\n  own line:     " << c.own_line
                          << "\n  after header: " << c.after_header;
        }
    }
}

TEST(LoaderPaths, ItemLinesAgreeInHeaderedSections) {
    expect_same_items('+', 80, 1);
}

// As long as the header line "[B149]+" and the line still fit in 299
// characters.
constexpr std::size_t LONGEST_PAIRED_LINE = SCRIPT_LINE_SIZE - 1 - 7;

TEST(LoaderPaths, LongItemLinesAgree) {
    expect_same_items('+', LONGEST_PAIRED_LINE, 2);
}

TEST(LoaderPaths, ValueLinesAgreeInVariableSections) {
    expect_same_items('=', LONGEST_PAIRED_LINE, 3);
}

TEST(LoaderPaths, TrimmedLinesAgree) {
    expect_same_items('-', LONGEST_PAIRED_LINE, 4);
}

// Every place of a field code, an escape and a comment within the first
// blocks of a line, one case each.
TEST(LoaderPaths, CodesAtEveryPlaceOfTheFirstBlocks) {
    const char* const marks[] = {"|", "\\|", "\\0xF9", "\xf9", "#", "\\0", "\\n", "@"};
    std::vector<std::string> lines;
    for (const char* mark : marks)
        for (std::size_t at = 1; at < 70; ++at)
            lines.push_back(std::string(at, 'v') + mark + std::string(40, 'w') + "|K|[T]");
    int failures = 0;
    for (std::size_t start = 0; start < lines.size(); start += MAX_MENUS / 2) {
        const std::vector<std::string> batch(
            lines.begin() + static_cast<std::ptrdiff_t>(start),
            lines.begin() +
                static_cast<std::ptrdiff_t>(std::min(lines.size(), start + MAX_MENUS / 2)));
        for (const pair_case& c : load_pairs(batch, '+')) {
            if (c.own_line == c.after_header) continue;
            if (++failures > 10) continue;
            ADD_FAILURE() << "line \"" << c.line << "\"\n  own line:     " << c.own_line
                          << "\n  after header: " << c.after_header;
        }
    }
}

}  // namespace
