#include "console/terminal/frame.h"

#include <algorithm>
#include <cstring>

#include "console/cp437.h"
#include "console/sgr.h"

namespace {

// Bytes of a decimal number below 1000.
int digits(int value) {
    return value >= 100 ? 3 : value >= 10 ? 2 : 1;
}

// Bytes of the cursor move append_move sends.
int move_length(int column, int row) {
    if (column == 0 && row == 0) return 3;
    if (column == 0) return 3 + digits(row + 1);
    return 4 + digits(row + 1) + digits(column + 1);
}

}  // namespace

FrameEncoder::FrameEncoder(Charset charset, bool back_colour_erase)
    : charset_(charset), back_colour_erase_(back_colour_erase) {
    forget_screen();
}

void FrameEncoder::set_terminal_size(int columns, int rows) {
    term_columns_ = columns;
    term_rows_ = rows;
}

void FrameEncoder::mark_all_unknown() {
    for (int& known : known_columns_) known = 0;
    full_redraw_ = true;
}

void FrameEncoder::forget_screen() {
    mark_all_unknown();
    shown_attribute_ = -1;
    shown_column_ = -1;
    shown_row_ = -1;
}

// From a known state only the colour that changed goes out. Switching blink
// off, or both colours at once, takes the reset form: it costs at most two
// bytes more and needs no "blink off" parameter from the terminal.
void FrameEncoder::append_attribute(std::string& out, uint8_t attribute) {
    const bool known = shown_attribute_ >= 0;
    if (known && shown_attribute_ == attribute) return;
    const uint8_t shown = static_cast<uint8_t>(shown_attribute_);
    const bool new_foreground = !known || foreground_sgr(shown) != foreground_sgr(attribute);
    const bool new_background = !known || background_sgr(shown) != background_sgr(attribute);
    const bool blink_off = known && blinks(shown) && !blinks(attribute);
    if (!known || blink_off || (new_foreground && new_background)) {
        out += attribute_sgr(attribute);
    } else {
        out += "\x1b[";
        const char* separator = "";
        if (new_foreground) {
            out += std::to_string(foreground_sgr(attribute));
            separator = ";";
        }
        if (new_background) {
            out += separator;
            out += std::to_string(background_sgr(attribute));
            separator = ";";
        }
        if (blinks(attribute) && !blinks(shown)) {
            out += separator;
            out += '5';
        }
        out += 'm';
    }
    shown_attribute_ = attribute;
}

void FrameEncoder::append_move(std::string& out, int column, int row) {
    out += "\x1b[";
    if (column != 0 || row != 0) out += std::to_string(row + 1);
    if (column != 0) {
        out += ';';
        out += std::to_string(column + 1);
    }
    out += 'H';
    shown_column_ = column;
    shown_row_ = row;
}

// Whether the terminal is known to show the cell there.
bool FrameEncoder::shows(int column, int row, Cell cell) const {
    return column < known_columns_[row] && shown_.at(column, row) == cell;
}

void FrameEncoder::append_glyph(std::string& out, unsigned char ch) const {
    ::append_glyph(out, ch, charset_);
}

void FrameEncoder::append_cell(std::string& out, Cell cell) {
    if (shown_attribute_ != cell.attr) append_attribute(out, cell.attr);
    append_glyph(out, cell.ch);
}

// Scrolls the terminal's first 25 rows the way the grid scrolled, so that a
// line feed on the bottom row costs one row of output, not a whole screen.
void FrameEncoder::append_scrolls(std::string& out, int scrolls) {
    if (scrolls == 0) return;
    if (scrolls >= SCREEN_ROWS || term_rows_ < SCREEN_ROWS) {
        mark_all_unknown();
        return;
    }
    const std::string bottom = std::to_string(SCREEN_ROWS);
    out += "\x1b[1;" + bottom + "r\x1b[" + bottom + ";1H";
    out.append(static_cast<std::size_t>(scrolls), '\n');
    out += "\x1b[r";
    shown_column_ = -1;
    shown_row_ = -1;
    shown_.scroll_up(scrolls);
    std::memmove(known_columns_, known_columns_ + scrolls,
                 sizeof known_columns_[0] * (SCREEN_ROWS - scrolls));
    for (int row = SCREEN_ROWS - scrolls; row < SCREEN_ROWS; ++row) known_columns_[row] = 0;
}

// The attribute most of the screen's blanks have: clearing in it leaves the
// fewest cells to paint.
uint8_t FrameEncoder::clear_attribute(const CellGrid& grid, int columns, int rows) const {
    int counts[256] = {};
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if (grid.at(column, row).ch == ' ') ++counts[grid.at(column, row).attr];
    int best = grid.attribute;
    for (int attribute = 0; attribute < 256; ++attribute)
        if (counts[attribute] > counts[best]) best = attribute;
    return static_cast<uint8_t>(best);
}

// Clears the terminal in the attribute of most blanks; a terminal with
// back-colour erase then shows a known blank in that attribute everywhere.
// Any other fills with its own default colours, which no attribute names,
// so every cell stays to be painted.
void FrameEncoder::append_clear(std::string& out, const CellGrid& grid, int columns, int rows) {
    const uint8_t attribute = clear_attribute(grid, columns, rows);
    shown_attribute_ = -1;
    append_attribute(out, attribute);
    out += "\x1b[2J";
    shown_.attribute = attribute;
    shown_.clear();
    for (int& known : known_columns_) known = back_colour_erase_ ? SCREEN_COLUMNS : 0;
    shown_column_ = -1;
    shown_row_ = -1;
}

// Moving the cursor forward over cells the terminal already shows costs a
// move; writing those cells again costs their bytes. When they are all in
// one attribute, the terminal's SGR state or the one the next cell needs
// anyway, and take fewer bytes than the move, they go out.
bool FrameEncoder::append_gap(std::string& out, const CellGrid& grid, int column, int row) {
    if (shown_row_ != row || shown_column_ < 0 || shown_column_ >= column) return false;
    const uint8_t gap_attribute = grid.at(shown_column_, row).attr;
    if (gap_attribute != shown_attribute_ && gap_attribute != grid.at(column, row).attr)
        return false;
    std::string gap;
    for (int c = shown_column_; c < column; ++c) {
        const Cell cell = grid.at(c, row);
        if (!shows(c, row, cell)) return false;
        if (cell.attr != gap_attribute) return false;
        append_glyph(gap, cell.ch);
        if (static_cast<int>(gap.size()) >= move_length(column, row)) return false;
    }
    if (shown_attribute_ != gap_attribute) append_attribute(out, gap_attribute);
    out += gap;
    shown_column_ = column;
    return true;
}

void FrameEncoder::encode(const CellGrid& grid, int scrolls, std::string& out) {
    const int rows = std::min(SCREEN_ROWS, term_rows_);
    const int columns = std::min(SCREEN_COLUMNS, term_columns_);
    if (full_redraw_) {
        full_redraw_ = false;
        append_clear(out, grid, columns, rows);
    } else {
        append_scrolls(out, scrolls);
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const Cell cell = grid.at(column, row);
            if (shows(column, row, cell)) continue;
            if ((shown_row_ != row || shown_column_ != column) &&
                !append_gap(out, grid, column, row))
                append_move(out, column, row);
            append_cell(out, cell);
            shown_.at(column, row) = cell;
            if (known_columns_[row] == column) known_columns_[row] = column + 1;
            // At the last column the cursor stays put (no autowrap).
            shown_column_ = column + 1 < columns ? column + 1 : -1;
        }
    }
    const int cursor_column = std::min(grid.column(), columns - 1);
    const int cursor_row = std::min(grid.row(), rows - 1);
    if (shown_row_ != cursor_row || shown_column_ != cursor_column)
        append_move(out, cursor_column, cursor_row);
    // The terminal's SGR state must match the current attribute, so the
    // blanks of a clear or scroll done by the terminal have its colours.
    if (shown_attribute_ != grid.attribute) append_attribute(out, grid.attribute);
}
