// The terminal console on pipes: frames, bytes sent, keys read.
#include "console/terminal/terminal_console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "console/process.h"
#include "terminal_pipes.h"

namespace {

// Gives each test a console of its own on fresh pipes: text is put in the console's grid, a flush
// sends it, and sent() reads the bytes back. Reading empties the pipe, so a test that looks at one
// frame alone calls sent() beforehand to drop the earlier bytes.
class TerminalConsoleTest : public ::testing::Test {
   protected:
    std::string sent() { return pipes_.sent(); }
    void type(const std::string& bytes) { pipes_.type(bytes); }
    void close_keys() { pipes_.close_keys(); }
    void put(int column, int row, const std::string& text) {
        console_->set_cursor(column, row);
        console_->write(text.data(), text.size());
    }

    TerminalOnPipes pipes_;
    // Borrowed from pipes_, which owns it; pipes_ has to stay declared first, as members are
    // initialised in that order.
    TerminalConsole* console_ = pipes_.console.get();
};

// The text without the control sequences the console itself sends.
std::string without_sequences(const std::string& out) {
    std::string text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
            // Passes ESC and '[', then stops on the final byte, which the loop's own ++i skips:
            // "\x1b[1;3HN" leaves "N". Other escape forms, such as ESC ( B, stay in the text.
            i += 2;
            while (i < out.size() && (out[i] < 0x40 || out[i] > 0x7E)) ++i;
            continue;
        }
        text += out[i];
    }
    return text;
}

TEST_F(TerminalConsoleTest, EachFlushIsOneWrite) {
    put(1, 1, "first frame");
    const long before = console_->write_calls();
    console_->flush();
    EXPECT_EQ(console_->write_calls(), before + 1);
    const std::string first = sent();
    EXPECT_NE(first.find("\x1b[?1049h"), std::string::npos);    // alternate screen
    EXPECT_NE(first.find("\x1b[?7l"), std::string::npos);       // no autowrap
    EXPECT_NE(first.find("\x1b[0;37;40m"), std::string::npos);  // attribute 0x07
    EXPECT_NE(first.find("first frame"), std::string::npos);

    // Row letters run from b to z, so all 2000 cells change, and even that must go out in a single
    // write.
    for (int row = 1; row <= 25; ++row) put(1, row, std::string(80, 'a' + row % 26));
    console_->flush();
    EXPECT_EQ(console_->write_calls(), before + 2);
    sent();
    console_->flush();  // nothing changed: nothing sent
    EXPECT_EQ(console_->write_calls(), before + 2);
    EXPECT_EQ(sent(), "");
}

TEST_F(TerminalConsoleTest, OnlyChangedCellsAreSent) {
    put(1, 1, "menu line");
    console_->flush();
    sent();
    put(3, 1, "N");
    console_->flush();
    const std::string out = sent();
    EXPECT_EQ(without_sequences(out), "N");
    EXPECT_LT(out.size(), 20u) << out;
}

TEST_F(TerminalConsoleTest, AttributeBecomesSgr) {
    // The low four bits are the foreground, the next three the background, the top one blink. In
    // 0x9C, foreground 12 is bright (90) plus colour 4, red, which is 1 in ANSI order, giving 91;
    // background 1 is blue, 44; the top bit adds 5.
    struct Case {
        uint8_t attribute;
        const char* sgr;
    } cases[] = {{0x1E, "\x1b[0;93;44m"}, {0x07, "\x1b[0;37;40m"},   {0x4F, "\x1b[0;97;41m"},
                 {0x70, "\x1b[0;30;47m"}, {0x9C, "\x1b[0;91;44;5m"}, {0x31, "\x1b[0;34;46m"}};
    console_->flush();
    sent();
    int column = 1;
    for (const Case& c : cases) {
        console_->set_attribute(c.attribute);
        put(column++, 2, "x");
        console_->flush();
        const std::string out = sent();
        EXPECT_NE(out.find(c.sgr), std::string::npos) << int(c.attribute) << " sent " << out;
    }
}

TEST_F(TerminalConsoleTest, NoRawControlByteReachesTheTerminal) {
    std::string all;
    for (int c = 1; c < 256; ++c)
        if (c != '\n') all += static_cast<char>(c);
    put(1, 1, all.substr(0, 80));
    put(1, 2, all.substr(80, 80));
    put(1, 3, all.substr(160));
    console_->flush();
    const std::string text = without_sequences(sent());
    // Unsigned, so that the bytes of UTF-8 characters, 0x80 and up, count as large and not as
    // negative.
    for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "raw byte " << int(c);
}

TEST_F(TerminalConsoleTest, ClippedAtTheRightEdge) {
    console_->flush();
    sent();
    put(78, 1, "abcdef");
    console_->flush();
    EXPECT_EQ(without_sequences(sent()), "abc");
}

TEST_F(TerminalConsoleTest, ScrollingSendsOneNewRow) {
    for (int row = 1; row <= 25; ++row) put(1, row, "row " + std::to_string(row));
    console_->flush();
    sent();
    put(1, 25, "\nnew");
    console_->flush();
    const std::string out = sent();
    EXPECT_LT(out.size(), 160u) << out;  // a whole screen is over 2000
    EXPECT_NE(out.find("new"), std::string::npos);
}

TEST_F(TerminalConsoleTest, KeysAreDecoded) {
    // Six bytes make four keys: ESC [ D is one, and the 0x7F that terminals send for Backspace is
    // read as 8.
    type("\x1b[Da\r\x7f");
    const int expected[] = {KEY_LEFT, 'a', 13, 8};
    for (int key : expected) EXPECT_EQ(console_->read_key(), key);
}

TEST_F(TerminalConsoleTest, LoneEscAfterAPause) {
    // The pipe stays open, so ESC might still begin a sequence like the arrow's; only a wait with
    // nothing more arriving shows it to be the key.
    type("\x1b");
    EXPECT_EQ(console_->read_key(), 27);
}

TEST_F(TerminalConsoleTest, ClosedInputEndsTheRun) {
    type("x\x1b");
    // Bytes already in the pipe outlive the close: they are read first, a final ESC counts as the
    // key, and only then does the end of input throw.
    close_keys();
    EXPECT_EQ(console_->read_key(), 'x');
    EXPECT_EQ(console_->read_key(), 27);
    EXPECT_THROW(console_->read_key(), input_ended);
}

TEST_F(TerminalConsoleTest, ReadingAKeyFlushesFirst) {
    sent();
    put(1, 1, "shown before the key");
    type("k");
    EXPECT_EQ(console_->read_key(), 'k');
    EXPECT_NE(sent().find("shown before the key"), std::string::npos);
}

TEST_F(TerminalConsoleTest, RestoreLeavesTheAlternateScreen) {
    console_->flush();
    sent();
    console_->restore();
    const std::string out = sent();
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?7h"), std::string::npos);
    console_->restore();  // a second time sends nothing
    EXPECT_EQ(sent(), "");
}

// A full-screen command may leave the alternate screen and modes of its own
// on: the frame after it takes the menu's screen and modes back first.
TEST_F(TerminalConsoleTest, FrameAfterACommandTakesTheScreenBack) {
    put(1, 1, "menu");
    console_->flush();
    sent();
    ASSERT_EQ(console_->run_shell({"true"}), 0);
    const std::string before_command = sent();
    EXPECT_EQ(before_command.find("\x1b[?1049l"), std::string::npos) << "the menu's screen stays";
    // The grid has not changed since the last frame, so it is the command alone that makes this
    // flush send anything.
    console_->flush();
    const std::string frame = sent();
    const char* resets[] = {"\x1b[?1049h", "\x1b[r",      "\x1b[?1l",    "\x1b>",
                            "\x1b[?1000l", "\x1b[?1006l", "\x1b[?2004l", "\x1b[4l",
                            "\x1b(B",      "\x1b[?7l",    "\x1b[?25h"};
    // The message prints reset + 1 to leave out ESC, so that a failure does not switch the modes
    // of the terminal it is printed on.
    for (const char* reset : resets)
        EXPECT_NE(frame.find(reset), std::string::npos) << "missing " << reset + 1;
    EXPECT_LT(frame.find("\x1b[?1049h"), frame.find("menu")) << "modes first, then the repaint";
    EXPECT_NE(frame.find("\x1b[2J"), std::string::npos) << "the whole screen is painted again";
}

TEST_F(TerminalConsoleTest, ShellCommandRunsAndGivesItsStatus) {
    // The exit ends the shell itself, so 3 is the shell's own status.
    EXPECT_EQ(console_->run_shell({"exit 3"}), 3);
    EXPECT_EQ(run_shell_and_wait({"true"}).status, 0);
}

}  // namespace
