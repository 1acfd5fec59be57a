// The terminal console's frames replayed on a small model terminal: whatever
// shortcuts a frame takes (a clear in the blanks' attribute, changed colours
// only, known cells written over instead of a cursor move, a scrolled
// region), the terminal must end up showing exactly the grid, on a terminal
// with back-colour erase and on one without.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/process.h"
#include "console/terminal/terminal_console.h"
#include "terminal_pipes.h"

namespace {

constexpr int WIDTH = SCREEN_COLUMNS;
constexpr int HEIGHT = SCREEN_ROWS;
const int ANSI_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What a terminal cell shows: its character and SGR colours (-1 the
// terminal's default).
struct Shown {
    char ch = ' ';
    int foreground = -1;
    int background = -1;
    bool blink = false;
    bool operator==(const Shown&) const = default;
};

Shown shown_for(char ch, uint8_t attribute) {
    const int foreground = attribute & 0x0F;
    return {ch, (foreground >= 8 ? 90 : 30) + ANSI_COLOUR[foreground & 7],
            40 + ANSI_COLOUR[(attribute >> 4) & 7], (attribute & 0x80) != 0};
}

// Enough of a terminal for what the console sends: cursor moves, SGR
// colours and blink, erase display, a scroll region with line feeds, mode
// switches and the resets after a command. With back-colour erase, what it
// clears or scrolls in takes the current colours; without, its own
// defaults. Any other sequence or control byte is recorded as an error.
class ModelTerminal {
   public:
    explicit ModelTerminal(bool back_colour_erase = true)
        : back_colour_erase_(back_colour_erase), cells_(HEIGHT, std::vector<Shown>(WIDTH)) {}

    void feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                std::size_t end = i + 2;
                while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
                if (end == bytes.size()) {
                    errors_ += "unfinished sequence; ";
                    return;
                }
                control(bytes.substr(i + 2, end - i - 2), bytes[end]);
                i = end;
            } else if (c == 0x1b && i + 2 < bytes.size() && bytes.compare(i + 1, 2, "(B") == 0) {
                i += 2;  // G0 is ASCII
            } else if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '>') {
                i += 1;  // numeric keypad
            } else if (c == '\n') {
                line_feed();
            } else if (c == 0x0F || c == 0x18) {
                // shift in (G0), cancel: nothing to show
            } else if (c < 0x20 || c == 0x7F) {
                errors_ += "raw control byte " + std::to_string(c) + "; ";
            } else {
                put(static_cast<char>(c));
            }
        }
    }
    // Something else drew on the terminal (a shell command).
    void scribble() {
        for (auto& row : cells_)
            for (auto& cell : row) cell = {'#', 31, 42, true};
        pen_ = {' ', 35, 45, false};
    }
    const Shown& at(int column, int row) const { return cells_[row][column]; }
    int column() const { return column_; }
    int row() const { return row_; }
    const std::string& errors() const { return errors_; }

   private:
    static std::vector<int> numbers(const std::string& body) {
        std::vector<int> out{0};
        for (char c : body) {
            if (c == ';')
                out.push_back(0);
            else
                out.back() = out.back() * 10 + (c - '0');
        }
        return out;
    }
    Shown blank() const {
        return back_colour_erase_ ? Shown{' ', pen_.foreground, pen_.background, pen_.blink}
                                  : Shown{};
    }
    void control(const std::string& body, char final) {
        if (!body.empty() && body[0] == '?') return;  // screen modes
        const std::vector<int> n = numbers(body);
        if (final == 'H') {
            row_ = std::max(n[0], 1) - 1;
            column_ = n.size() > 1 ? std::max(n[1], 1) - 1 : 0;
        } else if (final == 'm') {
            for (int p : n) sgr(p);
        } else if (final == 'J' && n[0] == 2) {
            for (auto& row : cells_)
                for (auto& cell : row) cell = blank();
        } else if (final == 'r') {
            top_ = n[0] > 0 ? n[0] - 1 : 0;
            bottom_ = n.size() > 1 && n[1] > 0 ? n[1] - 1 : HEIGHT - 1;
            row_ = column_ = 0;
        } else if (final == 'l' && body == "4") {
            // insert mode off
        } else {
            errors_ += "unexpected sequence " + body + final + "; ";
        }
    }
    void sgr(int p) {
        if (p == 0)
            pen_ = {};
        else if (p == 5)
            pen_.blink = true;
        else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97))
            pen_.foreground = p;
        else if (p >= 40 && p <= 47)
            pen_.background = p;
        else
            errors_ += "unexpected SGR " + std::to_string(p) + "; ";
    }
    // A line feed moves down; on the region's bottom row the region scrolls.
    void line_feed() {
        if (row_ != bottom_) {
            if (row_ < HEIGHT - 1) ++row_;
            return;
        }
        for (int row = top_; row < bottom_; ++row) cells_[row] = cells_[row + 1];
        for (auto& cell : cells_[bottom_]) cell = blank();
    }
    void put(char c) {
        if (row_ >= HEIGHT || column_ >= WIDTH) return;
        cells_[row_][column_] = {c, pen_.foreground, pen_.background, pen_.blink};
        if (column_ < WIDTH - 1) ++column_;  // no autowrap
    }

    bool back_colour_erase_;
    std::vector<std::vector<Shown>> cells_;
    Shown pen_;
    int column_ = 0;
    int row_ = 0;
    int top_ = 0;
    int bottom_ = HEIGHT - 1;
    std::string errors_;
};

// The console on a pipe, with the grid it was told to draw kept alongside;
// the parameter is whether the terminal has back-colour erase.
class TerminalFrameTest : public ::testing::TestWithParam<bool> {
   protected:
    void SetUp() override {
        expected_.assign(HEIGHT, std::vector<Shown>(WIDTH, shown_for(' ', 0x07)));
    }

    void clear(uint8_t attribute) {
        console_->set_attribute(attribute);
        console_->clear();
        for (auto& row : expected_)
            for (auto& cell : row) cell = shown_for(' ', attribute);
        column_ = row_ = 0;
    }
    void put(int column, int row, uint8_t attribute, const std::string& text) {
        console_->set_attribute(attribute);
        console_->set_cursor(column, row);
        console_->write(text.data(), text.size());
        for (std::size_t i = 0; i < text.size() && column - 1 + int(i) < WIDTH; ++i)
            expected_[row - 1][column - 1 + i] = shown_for(text[i], attribute);
        column_ = std::min(column - 1 + int(text.size()), WIDTH - 1);
        row_ = row - 1;
    }
    // Flushes, replays what was sent and compares the whole screen.
    void flush_and_compare(const std::string& step) {
        console_->flush();
        const std::string out = pipes_.sent();
        terminal_.feed(out);
        EXPECT_EQ(terminal_.errors(), "") << step;
        int wrong = 0;
        for (int row = 0; row < HEIGHT; ++row)
            for (int column = 0; column < WIDTH; ++column) {
                const Shown& got = terminal_.at(column, row);
                const Shown& want = expected_[row][column];
                if (got == want || ++wrong > 5) continue;
                ADD_FAILURE() << step << ": cell " << column + 1 << "," << row + 1 << " shows '"
                              << got.ch << "' " << got.foreground << "/" << got.background
                              << (got.blink ? " blink" : "") << ", expected '" << want.ch << "' "
                              << want.foreground << "/" << want.background
                              << (want.blink ? " blink" : "");
            }
        EXPECT_EQ(terminal_.column(), column_) << step << ": cursor column";
        EXPECT_EQ(terminal_.row(), row_) << step << ": cursor row";
        last_frame_ = out;
    }

    const bool bce_ = GetParam();
    TerminalOnPipes pipes_{TerminalTraits{Charset::utf8, bce_}};
    TerminalConsole* console_ = pipes_.console.get();
    ModelTerminal terminal_{bce_};
    std::vector<std::vector<Shown>> expected_;
    int column_ = 0;
    int row_ = 0;
    std::string last_frame_;
};

// A menu like the demo's: a blue screen, a title bar, items with their
// hotkeys in another colour, a blinking line, then changes frame by frame.
TEST_P(TerminalFrameTest, FramesReplayToTheGrid) {
    clear(0x17);
    put(1, 1, 0x70, std::string(80, ' '));
    put(30, 1, 0x70, "Main menu");
    for (int item = 0; item < 8; ++item) {
        put(28, 5 + item, 0x1E, std::string(1, char('1' + item)));
        put(31, 5 + item, 0x17, "item text " + std::to_string(item));
    }
    put(2, 24, 0x9C, "blinking warning");
    put(20, 24, 0x17, "steady");
    flush_and_compare("first frame");

    struct Step {
        int column, row;
        uint8_t attribute;
        const char* text;
    } steps[] = {
        {28, 5, 0x1F, "1"},            // the foreground alone changes
        {31, 5, 0x71, "item text 0"},  // both colours: a highlight bar
        {2, 24, 0x1C, "blinking"},     // blink switched off
        {2, 24, 0x9C, "b"},            // and on again
        {40, 10, 0x17, "x"},           // a blank gap before it
        {33, 10, 0x17, "a"},
        {35, 10, 0x17, "b"},  // a gap of known cells shorter than a move
        {1, 25, 0x07, "bottom row in another colour"},
        {80, 25, 0x4F, "!"},
    };
    for (const Step& s : steps) {
        put(s.column, s.row, s.attribute, s.text);
        flush_and_compare(std::string("after '") + s.text + "'");
    }

    // Two changes in one frame around known blanks in a third colour.
    put(28, 12, 0x1F, "8");
    put(31, 12, 0x1E, "I");
    flush_and_compare("two changes on one row");
}

// After a shell command the terminal holds whatever the command wrote: the
// next frame must paint every cell that is not a blank in its clear colour.
TEST_P(TerminalFrameTest, RepaintAfterAShellCommandCoversEverything) {
    clear(0x07);
    put(10, 3, 0x1E, "before the command");
    flush_and_compare("first frame");
    ASSERT_EQ(console_->run_shell({"true"}), 0);
    terminal_.scribble();
    put(10, 4, 0x07, "after");
    flush_and_compare("after the shell command");
    EXPECT_NE(last_frame_.find("\x1b[2J"), std::string::npos) << "the repaint clears first";
}

// A screen with no blanks at all and one with blanks in many colours.
TEST_P(TerminalFrameTest, ClearAttributeFollowsTheBlanks) {
    for (int row = 1; row <= HEIGHT; ++row) put(1, row, 0x2A, std::string(80, 'a' + row % 26));
    flush_and_compare("no blanks");
    clear(0x07);
    for (int row = 1; row <= HEIGHT; ++row)
        put(1, row, static_cast<uint8_t>(row * 9), std::string(row * 3, ' '));
    put(5, 5, 0x9F, "text");
    console_->run_shell({"true"});
    terminal_.scribble();
    flush_and_compare("blanks in many colours");
}

// Line feeds on the bottom row scroll the screen; the rows that come in
// are painted in the grid's colours whatever the terminal fills them with.
TEST_P(TerminalFrameTest, ScrolledRowsReplayToTheGrid) {
    clear(0x1F);
    for (int row = 1; row <= HEIGHT; ++row) put(1, row, 0x1E, "row " + std::to_string(row));
    flush_and_compare("full screen");
    console_->set_attribute(0x4F);
    console_->set_cursor(1, HEIGHT);
    console_->write("\n\nnew", 5);
    // The grid moved up two rows and the new ones are blanks in 0x4F.
    for (int row = 0; row + 2 < HEIGHT; ++row) expected_[row] = expected_[row + 2];
    for (int row = HEIGHT - 2; row < HEIGHT; ++row)
        for (auto& cell : expected_[row]) cell = shown_for(' ', 0x4F);
    for (int i = 0; i < 3; ++i) expected_[HEIGHT - 1][i] = shown_for("new"[i], 0x4F);
    column_ = 3;
    row_ = HEIGHT - 1;
    flush_and_compare("after two line feeds on the bottom row");
}

// A blue screen is blue in every cell; without back-colour erase the
// blanks are written out, as characters.
TEST_P(TerminalFrameTest, ClearedScreenHasItsColourEverywhere) {
    clear(0x1F);
    flush_and_compare("blue screen");
    const std::size_t blanks = std::count(last_frame_.begin(), last_frame_.end(), ' ');
    if (bce_)
        EXPECT_LT(blanks, 10u) << "the clear fills the screen";
    else
        EXPECT_GE(blanks, std::size_t(WIDTH * HEIGHT)) << "every blank is painted";
}

INSTANTIATE_TEST_SUITE_P(BackColourErase, TerminalFrameTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "bce" : "no_bce";
                         });

}  // namespace
