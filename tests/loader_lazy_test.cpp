// A load without an observer takes up a section's items only when the
// section is first used (decoded_section, which find_menu calls); a load
// with one (the checker's) takes them up as it reads the lines. Both must
// give the same records, whatever the order in which the sections are first
// used, and what the file holds after the load must not matter.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "interp/engine.h"
#include "interp/lookup.h"
#include "script/loader.h"
#include "test_support.h"

namespace {

class no_one_told : public load_observer {};

struct loaded {
    load_status status;
    std::string records;
};

// The text loaded with an observer: every item taken up as it is read.
loaded watched_load(const std::string& text) {
    no_one_told observer;
    MENU_TABLE table{};
    const load_status status =
        load_script_text(text.data(), text.size(), table, nullptr, &observer);
    loaded result{status, table_records(table)};
    release_script(table);
    return result;
}

// The text loaded without one; its sections first used from the last to
// the first, or in load order (table_records uses them in that order).
loaded lazy_load(const std::string& text, bool last_first) {
    MENU_TABLE table{};
    const load_status status = load_script_text(text.data(), text.size(), table, nullptr);
    if (last_first)
        for (int i = table.count - 1; i >= 0; --i) decoded_section(table.menus[i]);
    loaded result{status, table_records(table)};
    release_script(table);
    return result;
}

void expect_same_records(const std::string& text) {
    const loaded watched = watched_load(text);
    for (bool last_first : {false, true}) {
        const loaded lazy = lazy_load(text, last_first);
        EXPECT_EQ(lazy.status, watched.status) << testing::PrintToString(text);
        EXPECT_EQ(lazy.records, watched.records)
            << (last_first ? "last first: " : "in order: ") << testing::PrintToString(text);
    }
}

TEST(LoaderLazy, GivesTheRecordsOfTheWatchedLoad) {
    std::string many_items = "[many]\n";
    for (int i = 0; i < 30; ++i) many_items += "item " + std::to_string(i) + "|k|a\n";
    std::string sections_301;
    for (int i = 0; i < 301; ++i) sections_301 += "[s" + std::to_string(i) + "]\nx|1|\n";
    const std::vector<std::string> texts = {
        "",
        "before any header|1|\n[a]\nx|1|y\n",
        "[a]+first on the header line|1|act\nsecond|2|\n",
        "[a]+[b]-[c]=v|5\n",                              // headers after a type character
        "[a]\n\\x5bnot a header\\x5d|1|\n\\x23 not a comment|2|\n",  // escapes first
        "\\x5b[esc]\\x5d\nx|1|\n",                         // a header that starts with an escape
        "[a]\n  padded  |  k  |  act  # comment\n|||\n||\n|\n\n",
        "[a]-\n   left   |1|\n[b] text\n  kept  |2|\n[Message3] x\ny|3|\n",
        "[v]=value|40\n[w]=\n|\n[x]=|3\n[y]=long value cut|2\n[z]=a\nb|9\n",
        "[a]\nx\xf8 comment|1|\nfield\xf9sep|2|\n",          // the codes as literal bytes
        "[a]\r\nx|1|y\r\n\x1a",                            // CR LF and a final Ctrl+Z
        std::string("[a]\nx\0y|1|\n[b]\n\0|2|\n", 20),   // NUL bytes end their line
        "\xef\xbb\xbf[\xc3\xa4]\n\xc3\xb6|1|\n",           // UTF-8 with its mark
        "[\xc3\xa4]\n\xe2\x97\x99 glyph of a line feed|1|\n",  // UTF-8 without one
        "[a]\n" + std::string(400, 'x') + "|1|\n" + std::string(298, 'y') + "|2|\n",
        many_items,
        sections_301,
        read_file(fixture("core_example.mnu")),
        read_file(fixture("core_example_crlf.mnu")),
        read_file(fixture("loop_headers.mnu")),
        read_file(SOURCE_DIR "/demo/valikko.mnu"),
    };
    for (const std::string& text : texts) expect_same_records(text);
}

TEST(LoaderLazy, GivesTheRecordsOfTheWatchedLoadForRandomScripts) {
    std::mt19937 random(2512);
    const std::vector<std::string> pieces = {
        "[",  "]",  "[s]",  "[M*]", "+",     "-",    "=",    " ",    "#",    "|",  "\\",
        "\\x", "41", "\\n", "@",   "\r",    "\n",   "\n",   "\n",   "text", "\xf8", "\xf9",
        "\xc3\xa4", std::string(1, '\0'), "\x1a", std::string(120, 'w'),
    };
    for (int n = 0; n < 2000; ++n) {
        std::string text;
        const int length = static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
        expect_same_records(text);
    }
}

class LoaderLazyEngine : public testing::Test {
   protected:
    void SetUp() override { reset_engine(); }
    void TearDown() override { reset_engine(); }
    static MENU* found(const char* name) {
        return find_menu(menu_table().menus, coded(name).c_str());
    }
};

TEST_F(LoaderLazyEngine, TakesUpASectionOnceWhenALookupFirstFindsIt) {
    load_text("[a]\nx|1|\n[b]\ny|2|\nz|3|\n");
    MENU_TABLE& table = menu_table();
    ASSERT_EQ(table.count, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(table.menus[i]->undecoded, nullptr) << i;
        EXPECT_EQ(table.menus[i]->count, 0) << i;
    }
    MENU* b = found("[b]");
    ASSERT_EQ(b, table.menus[1]);
    EXPECT_EQ(b->undecoded, nullptr);
    EXPECT_EQ(b->count, 2);
    EXPECT_EQ(b->choosable, 2);
    EXPECT_STREQ(b->items[1].text, "z");
    EXPECT_EQ(found("[b]"), b);
    EXPECT_EQ(decoded_section(b), b);
    EXPECT_EQ(b->count, 2);
    EXPECT_NE(table.menus[0]->undecoded, nullptr);  // not used: not taken up
    EXPECT_EQ(decoded_section(nullptr), nullptr);
}

TEST_F(LoaderLazyEngine, AFileChangedAfterTheLoadDoesNotShowThrough) {
    const std::string before = "[]\nfirst|1|\n[b]\nsecond|2|\n";
    const std::string after_ = "[]\nFIRST|1|\n[b]\nSECOND|2|\n";
    const std::string path = write_temp_file("loader_lazy", before, ".mnu");
    load_script_file(path);
    {
        FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fwrite(after_.data(), 1, after_.size(), file);
        std::fclose(file);
    }
    EXPECT_EQ(table_records(menu_table()), watched_load(before).records);
    std::remove(path.c_str());
}

}  // namespace
