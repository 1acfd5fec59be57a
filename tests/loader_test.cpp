// The script loader: line decoding, classification, item fields, limits and
// bad input.
#include "script/loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interp/budget.h"
#include "interp/engine.h"
#include "interp/lookup.h"
#include "run.h"
#include "script/codes.h"
#include "script/utf8.h"
#include "test_support.h"
#include "valikko.h"

namespace {

std::string write_file(const std::string& bytes) {
    return write_temp_file("core_loader_script", bytes);
}

// The reset comes first, so what menu_table() shows afterwards is from this load alone. A test
// that compares two loads must copy the first one's records before it starts the second.
int16_t load_file(const std::string& path) {
    reset_engine();
    MENU_RUN run{nullptr, 0, nullptr};
    return load_menu_file(path.c_str(), &run, nullptr);
}

// The script from memory, into a fresh engine.
int16_t load_bytes(const std::string& text) {
    reset_engine();
    MENU_RUN run{nullptr, 0, nullptr};
    return load_menu_text(text.data(), text.size(), &run, nullptr);
}

// "<none>" stands for NO_TEXT.
std::string field(const char* text) {
    if (text == NO_TEXT) return "<none>";
    return text ? std::string(text) : "<null>";
}

// Goes through decoded_section because a section's items may not be taken up until its first use;
// read straight from the table, its count could still be 0. An index past the last section gives
// null, which ClassifiesHeaderLines uses to check that no further section was made.
MENU* section_at(int index) {
    const MENU_TABLE& table = menu_table();
    return index < table.count ? decoded_section(table.menus[index]) : nullptr;
}

// The menu table belongs to the engine and outlives a test, so it is emptied after each one and no
// sections are left for the next.
class LoaderTest : public testing::Test {
   protected:
    void TearDown() override { reset_engine(); }
};

// ---------------------------------------------------------------------------
// Decoding

TEST_F(LoaderTest, DecodesSpecialCharactersAndEscapes) {
    struct Case {
        const char* line;
        std::string decoded;
    };
    // The eight script characters become 0xF8 to 0xFF in the order shown in the first case. An
    // escaped character keeps its own byte, so "\#" stays '#'. A hex escape takes in all the hex
    // digits that follow and keeps the low eight bits: "\0x141" is 0x141, cut to 0x41, 'A'. In
    // "\0xFCF]" the digits FCF give 0xCF, and the bracket after them still becomes 0xFD.
    const std::vector<Case> cases = {
        {"#|()[]@;", "\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF"},
        {"plain text", "plain text"},
        {"a\\nb", "a\nb"},
        {"\\r\\t\\b\\a", "\r\t\b\a"},
        {"x\\\\y", "x\\y"},
        {"\\0x41", "A"},
        {"\\0x141", "A"},
        {"\\0x4a\\0x4A", "JJ"},
        {"ab\\0cd", "ab"},
        {"ab\\0x00zz", "ab"},  // a hexadecimal zero ends the line too
        {"ab\\", "ab"},
        {"\\0xyz", "xyz"},  // no hex digit: a plain x, the text goes on
        {"ab\\0x", "abx"},
        {"\\0x4g", "\x04g"},
        {"\\0xFCF]", "\xCF\xFD"},  // every hex digit that follows counts
        {"\\0xfe", "\xFE"},        // an escape can give a code byte
        {"ab\\0X41", "ab"},        // only a small x makes the hex form
        {"\\[a\\]\\#\\|\\(\\)\\@\\;", "[a]#|()@;"},
        {"\\q\\ ", "q "},
        {"\\0x23", "#"},  // an escaped byte is never turned into a code
        {"\xFE\xFA", "\xFE\xFA"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Decoding writes over the line it is given, so it works on a copy and the case's text
        // stays intact for the failure message.
        std::string line = c.line;
        decode_script_line(line.data());
        // Read through c_str() so that the comparison stops at a NUL made by decoding. The string
        // object keeps its old length: "ab\0cd" still has its six bytes, of which only "ab"
        // counts.
        EXPECT_EQ(std::string(line.c_str()), c.decoded) << "line: " << c.line;
    }
}

TEST_F(LoaderTest, CodeTablesEndWithAZeroPair) {
    struct Case {
        const char* table_name;
        const CODE_PAIR* table;
        std::vector<std::pair<char, unsigned char>> pairs;
    };
    const std::vector<Case> cases = {
        {"script_codes",
         script_codes,
         {{'#', 0xF8},
          {'|', 0xF9},
          {'(', 0xFA},
          {')', 0xFB},
          {'[', 0xFC},
          {']', 0xFD},
          {'@', 0xFE},
          {';', 0xFF}}},
        {"escape_codes",
         escape_codes,
         {{'n', 0x0A}, {'r', 0x0D}, {'t', 0x09}, {'b', 0x08}, {'a', 0x07}, {'\\', '\\'}}},
    };
    for (const Case& c : cases) {
        size_t n = 0;
        // The walk has no length to go by and stops at the zero character alone. The assertion
        // inside it ends the test before a table longer than expected could index past the end of
        // the expected pairs.
        for (; c.table[n].character; ++n) {
            ASSERT_LT(n, c.pairs.size()) << c.table_name;
            EXPECT_EQ(c.table[n].character, c.pairs[n].first) << c.table_name << " " << n;
            EXPECT_EQ(c.table[n].code, c.pairs[n].second) << c.table_name << " " << n;
        }
        // Catches a table that ends too early, which the loop alone would accept.
        EXPECT_EQ(n, c.pairs.size()) << c.table_name;
        EXPECT_EQ(c.table[n].code, 0) << c.table_name;
    }
}

// The cursor stops on the last character used, not after it, so a caller that steps on by one
// lands on the next unread character. In "\0x41z" that is index 4, the '1'. A lone backslash at
// the end leaves the cursor where it was, so that same step reaches the closing NUL and does not
// pass it.
TEST_F(LoaderTest, EscapeLeavesCursorOnItsLastCharacter) {
    struct Case {
        const char* text;
        char result;
        int cursor;
    };
    const std::vector<Case> cases = {
        {"\\n", '\n', 1}, {"\\\\", '\\', 1}, {"\\0x41z", 'A', 4}, {"\\0x", 'x', 2},
        {"\\0y", 0, 1},   {"\\", 0, 0},      {"\\z", 'z', 1},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        char* cursor = text.data();
        char result = decode_escape(&cursor);
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_EQ(cursor - text.data(), c.cursor) << c.text;
    }
}

// ---------------------------------------------------------------------------
// The example script

void expect_item(const MENU* section, int index, const std::string& text, const std::string& keys,
                 const std::string& action) {
    // A failed ASSERT in a helper ends only the helper, and the calling test goes on. These two
    // keep the lines below from reading through a null section or past its last item.
    ASSERT_NE(section, nullptr);
    ASSERT_LT(index, section->count);
    const MENU_ITEM& item = section->items[index];
    EXPECT_EQ(field(item.text), text) << "item " << index;
    EXPECT_EQ(field(item.keys), keys) << "item " << index;
    EXPECT_EQ(field(item.action), action) << "item " << index;
}

// Both example fixtures are held to this one list, so LF and CR LF files must give the same table.
// The count is asserted first because the section_at results below are used without a null check.
void expect_example_loaded() {
    ASSERT_EQ(menu_table().count, 4);
    MENU* ret = section_at(0);
    EXPECT_EQ(field(ret->name), coded("[ret]"));
    EXPECT_EQ(ret->type, SECTION_VARIABLE);
    EXPECT_EQ(ret->count, 1);
    EXPECT_EQ(ret->choosable, 0);
    EXPECT_EQ(field(ret->items[0].text), "");
    // A variable's size includes the closing NUL, so 7 leaves room for six characters, even though
    // the text is empty now.
    EXPECT_EQ(ret->items[0].size, 7);

    MENU* jono = section_at(1);
    EXPECT_EQ(field(jono->items[0].text), "alku");
    EXPECT_EQ(jono->items[0].size, 41);

    MENU* start = section_at(2);
    EXPECT_EQ(field(start->name), coded("[]"));
    EXPECT_EQ(start->type, SECTION_HEADED_TEXT);
    EXPECT_EQ(start->count, 4);
    EXPECT_EQ(start->choosable, 3);
    expect_item(start, 0, "P\x84\x84valikko", "<none>", "<none>");
    expect_item(start, 1, "1 Talletus", "1", "Talletus");
    expect_item(start, 2, "2 Alivalikko", "2", coded("[Ali]"));
    expect_item(start, 3, "3 Lopetus", "3L", "Lopetus");

    MENU* ali = section_at(3);
    EXPECT_EQ(field(ali->name), coded("[Ali]"));
    EXPECT_EQ(ali->type, SECTION_TRIMMED);
    EXPECT_EQ(ali->count, 4);
    EXPECT_EQ(ali->choosable, 2);
    // The empty rest of the header line after '-' is an item too. It counts towards the four but
    // has no keys, so it is not choosable.
    expect_item(ali, 0, "<none>", "<none>", "<none>");
    expect_item(ali, 1, coded("Kello: @Kello@"), "K", coded("@Kello@"));
    // The key here is a carriage return. Having keys is enough to make an item choosable, even
    // with no action, which is why this section has two choosable items.
    expect_item(ali, 2, "Takaisin", "\r", "<none>");
    // Compared without coded(): these brackets are plain characters, not the code bytes 0xFC and
    // 0xFD, so the line is an item and opens no section.
    expect_item(ali, 3, "[ei otsikko]", "<none>", "<none>");
}

TEST_F(LoaderTest, LoadsTheExampleScript) {
    ASSERT_EQ(load_file(FIXTURE_DIR "/core_example.mnu"), 0);
    expect_example_loaded();
}

TEST_F(LoaderTest, LoadsTheExampleScriptWithCrLfLinesAndCtrlZ) {
    ASSERT_EQ(load_file(FIXTURE_DIR "/core_example_crlf.mnu"), 0);
    expect_example_loaded();
}

TEST_F(LoaderTest, LoaderSetsTheTableAndTheRun) {
    // Static because the engine's table still holds this pointer when TearDown runs, after the
    // test's own locals are gone.
    static const APP_FUNC funcs[] = {{nullptr, 0, nullptr}};
    std::string path = write_file("[a]\nx|1\n");
    // The engine is reset by hand here because load_file passes no function table and keeps its
    // MENU_RUN to itself, and both are what this test looks at.
    reset_engine();
    MENU_RUN run{nullptr, 0, nullptr};
    ASSERT_EQ(load_menu_file(path.c_str(), &run, funcs), 0);
    EXPECT_EQ(run.app_funcs, funcs);
    EXPECT_EQ(menu_table().app_funcs, funcs);
    EXPECT_EQ(menu_table().current, nullptr);
    // A null pointer follows the last section. find_menu is given the array without a count, so
    // the end has to be marked in the array itself.
    EXPECT_EQ(menu_table().menus[1], nullptr);
}

// ---------------------------------------------------------------------------
// Headers and section types

TEST_F(LoaderTest, ClassifiesHeaderLines) {
    struct Case {
        const char* script;
        int section;
        const char* name;  // script characters; "<none>": no such section
        int16_t type;
        int16_t count;
        int16_t choosable;
    };
    // What follows the first ']' sets the type: '+', '-' and '=' have their own, one blank before
    // text gives SECTION_HEADED_TEXT, nothing but blanks gives SECTION_PLAIN, and other characters
    // give SECTION_OTHER. A name containing "[Message" turns the blank form into SECTION_PLAIN,
    // but not '+' or '='. A header right after the one blank opens a further section and leaves
    // the first with no items; after two blanks it is only item text.
    const std::vector<Case> cases = {
        {"[Main]\n", 0, "[Main]", SECTION_PLAIN, 0, 0},
        {"[Main]   \n", 0, "[Main]", SECTION_PLAIN, 0, 0},
        {"[Main] x\n", 0, "[Main]", SECTION_HEADED_TEXT, 1, 0},
        {"[Main]+\n", 0, "[Main]", SECTION_HEADED, 1, 0},
        {"[Message3] x\n", 0, "[Message3]", SECTION_PLAIN, 1, 0},
        {"[Message3]+ x\n", 0, "[Message3]", SECTION_HEADED, 1, 0},
        {"[AMessage] x\n", 0, "[AMessage]", SECTION_HEADED_TEXT, 1, 0},
        {"[v]=\n", 0, "[v]", SECTION_VARIABLE, 1, 0},
        {"[Ali]-\n", 0, "[Ali]", SECTION_TRIMMED, 1, 0},
        {"[X]!a|b\n", 0, "[X]", SECTION_OTHER, 1, 1},
        {"[NoClose  \nitem\n", 0, "[NoClose", SECTION_PLAIN, 1, 0},
        {"[Main] x # remark\n", 0, "[Main]", SECTION_HEADED_TEXT, 1, 0},
        {"[Main]#+ remark\n", 0, "[Main]", SECTION_PLAIN, 0, 0},
        {"[A] [B]\n", 0, "[A]", SECTION_HEADED_TEXT, 0, 0},
        {"[A] [B]\n", 1, "[B]", SECTION_PLAIN, 0, 0},
        {"[A] [B]+\n", 1, "[B]", SECTION_HEADED, 1, 0},
        {"[A]  [B]\n", 0, "[A]", SECTION_HEADED_TEXT, 1, 0},  // " [B]" is an item
        {"[A]  [B]\n", 1, "<none>", 0, 0, 0},
        {"[C] [D] [E]+ e\n", 1, "[D]", SECTION_HEADED_TEXT, 0, 0},
        {"[C] [D] [E]+ e\n", 2, "[E]", SECTION_HEADED, 1, 0},
        {"[Main]\t\n", 0, "[Main]", SECTION_OTHER, 1, 0},  // a tab is no blank
        {"[]]\n", 0, "[]", SECTION_OTHER, 1, 0},
        {"[X[Message] y\n", 0, "[X[Message]", SECTION_PLAIN, 1, 0},
        {"[Message]=x\n", 0, "[Message]", SECTION_VARIABLE, 1, 0},
        {"\\0xFCq]\n", 0, "[q]", SECTION_PLAIN, 0, 0},  // a code byte from an escape
        {"[Dos*]\n", 0, "[Dos*]", SECTION_PLAIN, 0, 0},
        {"before\n\n[First]\n", 0, "[First]", SECTION_PLAIN, 0, 0},
        {"[A]\n [B]\n", 0, "[A]", SECTION_PLAIN, 1, 0},
        {"[A]\n\\[B]\n", 0, "[A]", SECTION_PLAIN, 1, 0},
        {"[A]\n#|x|y\n\n  # |k\n", 0, "[A]", SECTION_PLAIN, 2, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load_bytes(c.script), 0) << c.script;
        const MENU* section = section_at(c.section);
        // Such a case expects no section at that index, so it must leave the loop before the
        // checks below use the pointer.
        if (std::string(c.name) == "<none>") {
            EXPECT_EQ(section, nullptr) << c.script;
            continue;
        }
        ASSERT_NE(section, nullptr) << c.script;
        EXPECT_EQ(field(section->name), coded(c.name)) << c.script;
        EXPECT_EQ(section->type, c.type) << c.script;
        EXPECT_EQ(section->count, c.count) << c.script;
        EXPECT_EQ(section->choosable, c.choosable) << c.script;
    }
}

TEST_F(LoaderTest, LinesBeforeTheFirstHeaderAndEmptyFilesLoadNothing) {
    // The last line of the second text starts with a blank and an escaped bracket, so it is no
    // header, and text with no section to go to is dropped without an error.
    for (const char* script : {"", "text\n# remark\n \\[x]\n", "\n\n"}) {
        ASSERT_EQ(load_bytes(script), 0) << script;
        EXPECT_EQ(menu_table().count, 0) << script;
        // An empty load still has its array of sections, unlike a released table, whose menus
        // pointer is null.
        ASSERT_NE(menu_table().menus, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Item lines

TEST_F(LoaderTest, SplitsAndTrimsItemFields) {
    struct Case {
        const char* script;
        int item;
        std::string text, keys, action;
        // For a variable this is the larger of the text's length and the declared length, plus one
        // for the NUL; in other sections it is 0. "  abc  |2" has seven characters, more than the
        // declared two, so its size is 8. A negative or unreadable length counts as none: "ab|-5"
        // gives 3.
        int16_t size;
    };
    // Trailing blanks go from all three fields except in variable sections, and a field with
    // nothing left becomes NO_TEXT. Leading blanks go only from the text, and only in
    // SECTION_HEADED_TEXT and SECTION_TRIMMED: "  Text" keeps them under "[A]" and loses them
    // under "[A] x". Tabs are not blanks, and a fourth field is dropped.
    const std::vector<Case> cases = {
        {"[A]\nText  |1  |Act  \n", 0, "Text", "1", "Act", 0},
        {"[A]\n  Text|  1| Act\n", 0, "  Text", "  1", " Act", 0},
        {"[A] \n  Text  \n", 0, "  Text", "<none>", "<none>", 0},
        {"[A] x\n  Text  \n", 1, "Text", "<none>", "<none>", 0},
        {"[A]-\n  Text  \n", 1, "Text", "<none>", "<none>", 0},
        {"[A]-\n     \n", 1, "<none>", "<none>", "<none>", 0},
        {"[A]+\n  Text  \n", 0, "<none>", "<none>", "<none>", 0},
        {"[A]+\n  Text  \n", 1, "  Text", "<none>", "<none>", 0},
        {"[A]\n\n", 0, "<none>", "<none>", "<none>", 0},
        {"[A]\n||\n", 0, "<none>", "<none>", "<none>", 0},
        {"[A]\na|b|c|d|e\n", 0, "a", "b", "c", 0},
        {"[A]\na|b#|c\n", 0, "a", "b", "<none>", 0},
        {"[A]\n  #x|y\n", 0, "<none>", "<none>", "<none>", 0},
        {"[A]\n\tTab\t|\t\n", 0, "\tTab\t", "\t", "<none>", 0},
        {"[A]\nx| |\n", 0, "x", "<none>", "<none>", 0},
        {"[A]\nx| K |\n", 0, "x", " K", "<none>", 0},
        {"[A]\nOpen|o|[Sub a;b]\n", 0, "Open", "o", coded("[Sub a;b]"), 0},
        {"[A]\n\\|bar\\||k\n", 0, "|bar|", "k", "<none>", 0},
        // The rest of a header line is the section's first item line.
        {"[A]  [B]\n", 0, coded("[B]"), "<none>", "<none>", 0},
        {"[D]   +  x  \n", 0, "+  x", "<none>", "<none>", 0},
        {"[A]!  a  |k\n", 0, "  a", "k", "<none>", 0},
        // Variable sections: trailing blanks kept, buffers sized.
        {"[v]=\n", 0, "<none>", "<none>", "<none>", 1},
        {"[v]=|10\n", 0, "", "10", "<none>", 11},
        {"[v]=abc  \n", 0, "abc  ", "<none>", "<none>", 6},
        {"[v]=  \n", 0, "  ", "<none>", "<none>", 3},
        {"[v]=  abc  |2\n", 0, "  abc  ", "2", "<none>", 8},
        {"[n]=7|3\n", 0, "7", "3", "<none>", 4},
        {"[b]=\n9600|5\n", 1, "9600", "5", "<none>", 6},
        {"[v]=| +12x\n", 0, "", " +12x", "<none>", 13},
        {"[v]=|-5\n", 0, "<none>", "-5", "<none>", 1},
        {"[v]=|junk\n", 0, "<none>", "junk", "<none>", 1},
        {"[v]=ab|-5\n", 0, "ab", "-5", "<none>", 3},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load_bytes(c.script), 0) << c.script;
        const MENU* section = section_at(0);
        ASSERT_NE(section, nullptr) << c.script;
        // Asserted before the item is read, since a line that made no item would otherwise lead to
        // reading past the section's count.
        ASSERT_LT(c.item, section->count) << c.script;
        const MENU_ITEM& item = section->items[c.item];
        EXPECT_EQ(field(item.text), c.text) << c.script;
        EXPECT_EQ(field(item.keys), c.keys) << c.script;
        EXPECT_EQ(field(item.action), c.action) << c.script;
        EXPECT_EQ(item.size, c.size) << c.script;
    }
}

TEST_F(LoaderTest, VariableBufferIsZeroFilledToItsCapacity) {
    ASSERT_EQ(load_bytes("[v]=ab|20\n[e]=|8\n"), 0);
    for (int s = 0; s < 2; ++s) {
        const MENU_ITEM& item = section_at(s)->items[0];
        size_t length = std::strlen(item.text);
        // Runs from the end of the text to the end of the buffer. "ab|20" has size 21, so bytes 2
        // to 20 must be zero; for the empty variable with length 8 it is all nine.
        for (int i = static_cast<int>(length); i < item.size; ++i)
            EXPECT_EQ(item.text[i], 0) << "section " << s << " byte " << i;
    }
}

TEST_F(LoaderTest, VariableSectionsAreNotChoosable) {
    // In a variable section the second field is a length, not keys, so even a line with an action
    // adds nothing to choosable.
    ASSERT_EQ(load_bytes("[v]=a|5|act\nb|6|act\n"), 0);
    EXPECT_EQ(section_at(0)->choosable, 0);
    EXPECT_EQ(section_at(0)->count, 2);
}

// ---------------------------------------------------------------------------
// Limits

TEST_F(LoaderTest, KeepsAtMost25ItemsButStillSeesCommentsAndHeaders) {
    // Thirty item lines for 25 places: item25 to item29 are dropped and the load still returns 0.
    // Lines after the limit are still classified, or the header [B] would be lost along with them.
    std::string script = "[A]\n";
    for (int i = 0; i < 30; ++i) script += "item" + std::to_string(i) + "|k\n";
    script += "# remark\n[B]\nb\n";
    ASSERT_EQ(load_bytes(script), 0);
    ASSERT_EQ(menu_table().count, 2);
    EXPECT_EQ(section_at(0)->count, MAX_ITEMS);
    EXPECT_EQ(section_at(0)->choosable, MAX_ITEMS);
    EXPECT_EQ(field(section_at(0)->items[24].text), "item24");
    EXPECT_EQ(section_at(1)->count, 1);
}

TEST_F(LoaderTest, The301stSectionStopsTheLoad) {
    std::string script;
    for (int i = 1; i <= 301; ++i) script += "[S" + std::to_string(i) + "]\nx\n";
    // Too many sections is reported as status 2, unlike too many items, but the 300 already read
    // stay in the table and can be used. Names start at 1, so index 299 is [S300].
    EXPECT_EQ(load_bytes(script), 2);
    EXPECT_EQ(menu_table().count, MAX_MENUS);
    EXPECT_EQ(field(section_at(299)->name), coded("[S300]"));
}

TEST_F(LoaderTest, ExactlyThreeHundredSectionsLoad) {
    std::string script;
    // One section fewer than in the test above: filling the table exactly is not an error.
    for (int i = 1; i <= 300; ++i) script += "[S" + std::to_string(i) + "]\n";
    EXPECT_EQ(load_bytes(script), 0);
    EXPECT_EQ(menu_table().count, MAX_MENUS);
}

TEST_F(LoaderTest, LinesKeepAt299Characters) {
    std::string long_text(400, 'a');
    std::string exact(298, 'b');
    // The 400-character line keeps its first 299 characters and loses the other 101; they must not
    // come back as an item of their own, hence three items and not four. The second line is
    // exactly 299 long and loses nothing.
    ASSERT_EQ(load_bytes("[A]\n" + long_text + "\n" + exact + "c\nnext\n"), 0);
    const MENU* section = section_at(0);
    ASSERT_EQ(section->count, 3);
    EXPECT_EQ(field(section->items[0].text), std::string(299, 'a'));
    EXPECT_EQ(field(section->items[1].text), exact + "c");
    EXPECT_EQ(field(section->items[2].text), "next");
}

TEST_F(LoaderTest, MissingFileGivesOneAndLeavesTheTable) {
    ASSERT_EQ(load_bytes("[Kept]\n"), 0);
    MENU_RUN run{nullptr, 0, nullptr};
    // Called directly because load_file would reset the engine first, and the point is that a
    // failed open leaves the earlier section in place.
    EXPECT_EQ(load_menu_file("/nonexistent/dir/none", &run, nullptr), 1);
    EXPECT_EQ(menu_table().count, 1);
}

// A stream that never ends (a device, a file someone keeps writing to) is
// read up to the largest script and then refused, as a file larger than that.
TEST_F(LoaderTest, StreamsLargerThanAScriptAreNotLoaded) {
    struct Case {
        std::size_t bytes;
        int16_t status;
    } cases[] = {{100, LOAD_OK}, {MAX_SCRIPT_BYTES + 1, LOAD_CANNOT_OPEN}};
    for (const Case& c : cases) {
        // A pipe has no length to ask for beforehand, so the limit has to be kept while reading.
        // The output is comment lines only, so the status depends on nothing but the number of
        // bytes.
        const std::string command = "yes '#' | head -c " + std::to_string(c.bytes);
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        MENU_TABLE table{};
        // The stream is still the caller's after the load, refused or not, so the test closes it
        // itself with pclose.
        EXPECT_EQ(load_script(pipe, table, nullptr), c.status) << c.bytes;
        release_script(table);
        pclose(pipe);
    }
    const std::string sparse = write_file("[A]\n");
    // Lengthens the file to one byte over the limit without writing the bytes, which checks the
    // same limit for a regular file that has a known size.
    ASSERT_EQ(truncate(sparse.c_str(), MAX_SCRIPT_BYTES + 1), 0);
    EXPECT_EQ(load_file(sparse), LOAD_CANNOT_OPEN);
}

TEST_F(LoaderTest, TextsLargerThanAScriptAreNotLoaded) {
    MENU_TABLE table{};
    const std::string text(MAX_SCRIPT_BYTES + 1, '#');
    EXPECT_EQ(load_script_text(text.data(), text.size(), table, nullptr), LOAD_CANNOT_OPEN);
    release_script(table);
    // The table is used again after its release, so a refused load must leave it fit for the next
    // one. A hundred '#' characters are a single comment line.
    EXPECT_EQ(load_script_text(text.data(), 100, table, nullptr), LOAD_OK);
    release_script(table);
}

// A file and a text in memory are one load: the same bytes give the same
// status and table, whatever their line ends, characters or limits.
TEST_F(LoaderTest, AFileAndTheSameTextInMemoryLoadAlike) {
    std::string sections_301;
    for (int i = 1; i <= 301; ++i) sections_301 += "[S" + std::to_string(i) + "]\nx|1|\n";
    const std::vector<std::string> texts = {
        "",
        "\x1a",
        "[A]\nx|1|y",              // no line end at the end
        "[A]\r\nx|1|y\r\n\x1a",    // CR LF, and a final Ctrl+Z
        "[A]\nx\x1a|1\n\x1a\x1a",  // a Ctrl+Z before the last byte is text
        "[A]\r\rx\r|1\n",          // a CR alone is text
        std::string("[A]\nab\0cd|k\n[B\0]x\n", 19),
        "[A]+" + std::string(400, 'h') + "|k|a\n" + std::string(400, 'i') + "\n",
        std::string(UTF8_BOM) + "[\xC3\x84] \xC3\x96\n\xC3\xA5|1|\n",
        "[\xC3\x84] \xC3\x96\n\xC3\xA5|1|\n",  // UTF-8 without the mark
        "[\x8E] \x99\n\x86|1|\n",              // code page 437
        sections_301,
        read_file(fixture("core_example_crlf.mnu")),
        read_file(SOURCE_DIR "/demo/valikko.mnu"),
    };
    for (const std::string& text : texts) {
        const int16_t from_file = load_file(write_file(text));
        // Copied into a string now, because load_bytes resets the engine and the file's table is
        // gone by the time of the comparison.
        const std::string file_records = table_records(menu_table());
        EXPECT_EQ(load_bytes(text), from_file) << testing::PrintToString(text);
        EXPECT_EQ(table_records(menu_table()), file_records) << testing::PrintToString(text);
    }
    // Two empty results would compare equal above. The table still holds the last text, the demo
    // script, so this shows that table_records really gives something to compare.
    EXPECT_FALSE(table_records(menu_table()).empty());
}

// ---------------------------------------------------------------------------
// Bad input: each loads within the limits, fast, without touching memory it
// does not own (run under the sanitizers).

double seconds_to_load(const std::string& bytes, int16_t* status) {
    // A steady clock is not moved by changes to the system time. Only the load is timed; the
    // decoded_section calls in expect_table_within_limits come after the clock has been read.
    auto start = std::chrono::steady_clock::now();
    *status = load_bytes(bytes);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void expect_table_within_limits() {
    const MENU_TABLE& table = menu_table();
    ASSERT_LE(table.count, MAX_MENUS);
    for (int i = 0; i < table.count; ++i) {
        // Makes the section's items be taken up, so the bad bytes are decoded as item lines too
        // and not just split into lines.
        const MENU* section = decoded_section(table.menus[i]);
        ASSERT_NE(section, nullptr);
        EXPECT_LE(section->count, MAX_ITEMS);
        EXPECT_LT(std::strlen(section->name), static_cast<size_t>(SCRIPT_LINE_SIZE));
        for (int k = 0; k < section->count; ++k) {
            const MENU_ITEM& item = section->items[k];
            // Runs for items without text as well, so NO_TEXT has to point to a readable string
            // and cannot be null.
            EXPECT_LT(std::strlen(item.text), static_cast<size_t>(SCRIPT_LINE_SIZE));
            if (type_in_set(variable_types, section->type)) {
                EXPECT_GE(item.size, 1);
                // Strictly greater, as the closing NUL needs a byte of its own: a text of three
                // characters needs a size of at least 4.
                EXPECT_GT(item.size, static_cast<int16_t>(std::strlen(item.text)));
            }
        }
    }
}

TEST_F(LoaderTest, BadInputLoadsWithinTheLimits) {
    std::string binary;
    // A fixed formula in place of random bytes, so a failure comes back the same on each run.
    for (int i = 0; i < 20000; ++i) binary += static_cast<char>((i * 7919 + i / 13) & 0xFF);
    // The length is passed because a string built from the bare literal would stop at its first
    // NUL.
    std::string with_nuls = std::string("[A]\nab\0cd|k\n[B\0]x\n", 19) + std::string(50, '\0');
    std::string huge_lines = "[" + std::string(100000, 'N') + "]\n" + std::string(100000, 'x') +
                             "|" + std::string(100000, 'k') + "\n";
    std::string many_sections;
    for (int i = 0; i < 10000; ++i) many_sections += "[S" + std::to_string(i) + "]=|5\n";
    std::string nested = "[A]\n" + std::string(1000, '(') + "x" + std::string(1000, ')') + "\n";
    std::string headers_only;
    for (int i = 0; i < 200; ++i) headers_only += "[a] [b] [c] [d] [e] [f]\n";

    struct Case {
        const char* what;
        std::string bytes;
        int16_t status;
    };
    const std::vector<Case> cases = {
        {"binary", binary, -1},  // whatever the bytes give, within the limits
        {"NUL bytes", with_nuls, 0},
        {"lines of 100 000 characters", huge_lines, 0},
        {"10 000 sections", many_sections, 2},
        {"1 000 nested parentheses", nested, 0},
        {"header lines of many headers", headers_only, 2},
        {"length 32767", "[v]=|32767\n", 0},
        {"length -5", "[v]=|-5\n", 0},
    };
    for (const Case& c : cases) {
        int16_t status = -1;
        double seconds = seconds_to_load(c.bytes, &status);
        // A case status of -1 means the outcome is left open, as for the binary bytes; time and
        // limits are checked all the same.
        if (c.status >= 0) {
            EXPECT_EQ(status, c.status) << c.what;
        }
        EXPECT_LT(seconds, 1.0) << c.what;
        expect_table_within_limits();
    }
}

TEST_F(LoaderTest, HugeDeclaredLengthsStayWithinSixteenBits) {
    struct Case {
        const char* script;
        int16_t size;
    };
    // One is added for the NUL, so 32766 is the longest length that fits as declared, giving
    // 32767. A declared 32767 would need 32768, more than an int16_t holds, and stays at 32767 as
    // well.
    const std::vector<Case> cases = {
        {"[v]=|32767\n", 32767},                           // the largest 16-bit capacity
        {"[v]=|32766\n", 32767}, {"[v]=|65536\n", 32767},  // held at the largest, not wrapped to 0
        {"[v]=|65546\n", 32767},                           // not wrapped to 10
        {"[v]=|-5\n", 1},        {"[v]=x|99999999999999999999\n", 32767},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load_bytes(c.script), 0) << c.script;
        const MENU_ITEM& item = section_at(0)->items[0];
        EXPECT_EQ(item.size, c.size) << c.script;
    }
}

TEST_F(LoaderTest, NulBytesEndTheirLine) {
    // The first item line stops at the NUL, so "cd|k" is lost and the item has no keys. Only that
    // line is cut: reading goes on after its line feed, and "next" is the second item.
    ASSERT_EQ(load_bytes(std::string("[A]\nab\0cd|k\nnext|n\n", 19)), 0);
    const MENU* section = section_at(0);
    ASSERT_EQ(section->count, 2);
    EXPECT_EQ(field(section->items[0].text), "ab");
    EXPECT_EQ(field(section->items[0].keys), "<none>");
    EXPECT_EQ(field(section->items[1].text), "next");
}

TEST_F(LoaderTest, ReleaseEmptiesTheTable) {
    ASSERT_EQ(load_bytes("[A]\nx|1\n[v]=|10\n"), 0);
    // TearDown resets the engine after this as well, so a reset must also cope with a table that
    // has already been released.
    release_menu_table();
    EXPECT_EQ(menu_table().count, 0);
    EXPECT_EQ(menu_table().menus, nullptr);
    release_menu_table();  // twice is harmless
}

}  // namespace
