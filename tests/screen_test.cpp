// The screen layer against the in-memory console.
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "console/memory_console.h"
#include "mjonot.h"

#if defined(__SANITIZE_ADDRESS__)
#define SCREEN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature check has its own nested #if because a preprocessor without __has_feature could not
// parse the call, even behind a defined() in the same condition.
#define SCREEN_TEST_ASAN 1
#endif
#endif
#ifdef SCREEN_TEST_ASAN
// Frames that have returned stay poisoned, so a read of put_text's copy after
// it returned is reported.
extern "C" const char* __asan_default_options() {
    // The AddressSanitizer runtime calls this hook itself at startup, so nothing here refers to
    // it; options in the ASAN_OPTIONS environment variable still override it.
    return "detect_stack_use_after_return=1";
}
#endif

namespace {

class ScreenTest : public ::testing::Test {
   protected:
    void SetUp() override {
        set_console(&console_);
        reset_screen();
    }
    // Detached before the fixture, and console_ with it, is destroyed; otherwise the screen layer
    // would go on pointing at a dead console in the next test.
    void TearDown() override { set_console(nullptr); }

    // The mirror's row as text (zero bytes shown as '.').
    static std::string mirror_row(int row) {
        std::string out;
        for (int x = 0; x < 80; ++x) {
            // The image is one byte per cell, row after row: row 24 covers bytes 1920 to 1999. A
            // zero means untouched since the reset, which is not the same as a written blank.
            const unsigned char c = screen_image()[row * 80 + x];
            out += c == 0 ? '.' : static_cast<char>(c);
        }
        return out;
    }

    MemoryConsole console_;
};

struct PutCase {
    const char* name;
    int16_t x, y;
    std::string text;
    // May be 80, one past the last column: text that reaches the edge leaves the cursor there,
    // though move_cursor stops at 79.
    int16_t end_x, end_y;
    int row;              // the row to look at
    std::string mirror;   // the mirror's row afterwards, '.' = untouched
    std::string console;  // the console's row afterwards, trailing blanks cut
};

std::string rtrim(std::string s) {
    // For a string of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole string is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string dots(int n) {
    return std::string(n, '.');
}

TEST_F(ScreenTest, PutTextCases) {
    const std::string fifteen = "ABCDEFGHIJKLMNO";
    const PutCase cases[] = {
        {"empty text", 4, 2, "", 4, 2, 2, dots(80), ""},
        {"letters then line feed", 0, 5, "abc\n", 0, 6, 5, "abc" + dots(77), "abc"},
        {"two line feeds", 7, 3, "\n\n", 0, 5, 3, dots(80), ""},
        {"clipped at the right edge", 70, 1, fifteen, 80, 1, 1, dots(70) + "ABCDEFGHIJ",
         std::string(70, ' ') + "ABCDEFGHIJ"},
        {"exactly to the edge", 77, 0, "xyz", 80, 0, 0, dots(77) + "xyz",
         std::string(77, ' ') + "xyz"},
        {"second line starts at column 0", 10, 7, "ab\ncd", 2, 8, 8, "cd" + dots(78), "cd"},
    };
    for (const PutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole loop, so each case must wipe both the console and the
        // mirror itself.
        console_.clear();
        reset_screen();
        move_cursor(c.x, c.y);
        put_text(c.text.c_str());
        EXPECT_EQ(cursor_x(), c.end_x);
        EXPECT_EQ(cursor_y(), c.end_y);
        EXPECT_EQ(mirror_row(c.row), c.mirror);
        EXPECT_EQ(rtrim(console_.row_text(c.row)), c.console);
    }
}

TEST_F(ScreenTest, TextAfterTheEdgeWritesNothing) {
    move_cursor(70, 2);
    put_text("ABCDEFGHIJKLMNO");
    // The cursor already stands at column 80, so these four letters have no cell left. Row 3 is
    // checked to show that they do not wrap.
    put_text("more");
    EXPECT_EQ(cursor_x(), 80);
    EXPECT_EQ(rtrim(console_.row_text(2)), std::string(70, ' ') + "ABCDEFGHIJ");
    EXPECT_EQ(rtrim(console_.row_text(3)), "");
}

TEST_F(ScreenTest, LineFeedOnTheBottomRowScrollsTheConsoleNotTheMirror) {
    move_cursor(0, 24);
    // The line feed shifts the console up one row and leaves the cursor on row 24 at column 0;
    // "next" then moves it to column 4.
    put_text("bottom\nnext");
    EXPECT_EQ(cursor_y(), 24);
    EXPECT_EQ(cursor_x(), 4);
    EXPECT_EQ(rtrim(console_.row_text(23)), "bottom");
    EXPECT_EQ(rtrim(console_.row_text(24)), "next");
    // The mirror keeps both on row 24: the second overwrote the first.
    EXPECT_EQ(mirror_row(24), "nextom" + dots(74));
    EXPECT_EQ(mirror_row(23), dots(80));
}

TEST_F(ScreenTest, LongTextIsCutTo299CharactersBeforeSplitting) {
    // Five lines of 79 characters: 400 bytes with the line feeds. The cut
    // keeps three whole lines (240 bytes) and 59 characters of the fourth.
    std::string text;
    for (char c : std::string("ABCDE")) text += std::string(79, c) + "\n";
    ASSERT_EQ(text.size(), 400u);
    move_cursor(0, 0);
    put_text(text.c_str());
    EXPECT_EQ(cursor_x(), 59);
    EXPECT_EQ(cursor_y(), 3);
    EXPECT_EQ(rtrim(console_.row_text(3)), std::string(59, 'D'));
    EXPECT_EQ(rtrim(console_.row_text(4)), "");
}

TEST_F(ScreenTest, FourHundredCharactersWithoutLineFeeds) {
    move_cursor(0, 0);
    // Two limits apply: the text is cut to 299 characters, then clipped to the 80 columns of row
    // 0. The temporary string lives until put_text returns.
    put_text(std::string(400, 'x').c_str());
    EXPECT_EQ(cursor_x(), 80);
    EXPECT_EQ(cursor_y(), 0);
    EXPECT_EQ(console_.row_text(0), std::string(80, 'x'));
    EXPECT_EQ(rtrim(console_.row_text(1)), "");
}

TEST_F(ScreenTest, TokenizerIsLeftAtAnEndAfterPutText) {
    // put_text splits its own copy with the shared tokenizer; a later
    // continuation must not walk that copy after it is gone.
    move_cursor(0, 0);
    put_text("ab\ncd\nef");
    // Starts at 0 so that the -1 below can only have come from the tokenizer.
    int16_t left = 0;
    const char* piece = palanen(nullptr, "\n", &left);
    EXPECT_EQ(left, -1);
    ASSERT_NE(piece, nullptr);
    EXPECT_STREQ(piece, "");
}

TEST_F(ScreenTest, MoveCursorLimits) {
    struct Case {
        int16_t x, y, end_x, end_y;
    } cases[] = {
        {100, 30, 79, 24}, {80, 25, 79, 24}, {79, 24, 79, 24}, {0, 0, 0, 0}, {12, 3, 12, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Each axis is limited on its own and the result is 0 even when a limit applied: (100, 30)
        // becomes (79, 24), on the console's cursor as well.
        EXPECT_EQ(move_cursor(c.x, c.y), 0);
        EXPECT_EQ(cursor_x(), c.end_x);
        EXPECT_EQ(cursor_y(), c.end_y);
        EXPECT_EQ(console_.cursor_column(), c.end_x);
        EXPECT_EQ(console_.cursor_row(), c.end_y);
    }
}

TEST_F(ScreenTest, PutDecodedTurnsCodesBackIntoScriptCharacters) {
    const char coded[] = {'a', '\xFA', 'b', '\xFB', 0};
    move_cursor(0, 0);
    EXPECT_EQ(put_decoded(coded), 0);
    EXPECT_EQ(rtrim(console_.row_text(0)), "a(b)");
    move_cursor(0, 1);
    // put_text passes the same bytes through undecoded, which is the difference between the two
    // calls.
    put_text(coded);
    EXPECT_EQ(rtrim(console_.row_text(1)), std::string(coded));

    // The codes 0xF8 to 0xFF in order, then 0xF7 just below them, which must come through
    // unchanged.
    const char all[] = {'\xF8', '\xF9', '\xFA', '\xFB', '\xFC', '\xFD', '\xFE', '\xFF', '\xF7', 0};
    move_cursor(0, 2);
    put_decoded(all);
    EXPECT_EQ(rtrim(console_.row_text(2)), "#|()[]@;\xF7");
}

TEST_F(ScreenTest, ReadKeyJoinsExtendedKeys) {
    console_.push_keys({13, KEY_LEFT, 0x84, 27, KEY_ALT_BACKSPACE});
    EXPECT_EQ(read_key(), 13);
    EXPECT_EQ(read_key(), KEY_LEFT);
    EXPECT_EQ(read_key(), 0x84);
    EXPECT_EQ(read_key(), 27);
    EXPECT_EQ(read_key(), KEY_ALT_BACKSPACE);
    // With the queue empty, read_key throws instead of waiting for a key.
    EXPECT_THROW(read_key(), input_ended);
}

TEST_F(ScreenTest, SetColorReturnsTheAttributeInForce) {
    EXPECT_EQ(set_color(0x1E), 0x07);
    EXPECT_EQ(set_color(0x4F), 0x1E);
    move_cursor(0, 0);
    put_text("x");
    EXPECT_EQ(console_.attribute_at(0, 0), 0x4F);
    // 0x107 keeps only its low byte, 0x07, which the next call then reports as the attribute in
    // force.
    EXPECT_EQ(set_color(0x107), 0x4F);  // only the low byte is an attribute
    EXPECT_EQ(set_color(0x07), 0x07);
}

TEST_F(ScreenTest, ClearScreenBlanksTheMirrorAndHomesTheCursor) {
    // A reset leaves zeros in the mirror, whereas clear_screen fills it with blanks; the loop
    // below depends on that difference.
    EXPECT_EQ(screen_image()[0], 0);
    move_cursor(5, 5);
    put_text("abc");
    const int clears = console_.clear_count();
    EXPECT_EQ(clear_screen(nullptr), nullptr);
    EXPECT_EQ(console_.clear_count(), clears + 1);
    EXPECT_EQ(cursor_x(), 0);
    EXPECT_EQ(cursor_y(), 0);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(screen_image()[i], ' ') << i;
    // The 25 empty rows are joined by 24 line feeds.
    EXPECT_EQ(console_.text(), std::string(24, '\n'));
}

TEST_F(ScreenTest, GeometryIsFixed) {
    EXPECT_EQ(screen_width(), 80);
    EXPECT_EQ(screen_height(), 25);
}

TEST_F(ScreenTest, ShellCommandsGoThroughTheConsole) {
    console_.set_shell_enabled(false);
    EXPECT_EQ(run_shell_command({"echo hello"}), 0);
    // An ASSERT, since the next line indexes the first element.
    ASSERT_EQ(console_.shell_commands().size(), 1u);
    EXPECT_EQ(console_.shell_commands()[0], "echo hello");
}

}  // namespace
