/*
 * Keeps a screen's cells in memory: bytes land at a 0-based cursor with the attribute in force at
 * that moment, and line feeds move the cursor down or scroll the grid. Line feed scrolls add up
 * until take_scrolls() fetches and zeroes them; a direct scroll_up() call is not counted.
 */
#include "console/cell_grid.h"

#include <cstring>

void CellGrid::clear() {
    for (auto& row : cells_)
        for (auto& cell : row) cell = {' ', attribute};
    column_ = 0;
    row_ = 0;
}

void CellGrid::set_cursor(int column, int row) {
    if (column < 1 || column > SCREEN_COLUMNS || row < 1 || row > SCREEN_ROWS) return;
    column_ = column - 1;
    row_ = row - 1;
}

void CellGrid::scroll_up(int rows) {
    // The two ranges overlap, so memcpy would not do; with rows = 1, 24 rows of 80 cells move.
    std::memmove(cells_[0], cells_[rows], sizeof(Cell) * SCREEN_COLUMNS * (SCREEN_ROWS - rows));
    for (int row = SCREEN_ROWS - rows; row < SCREEN_ROWS; ++row)
        for (auto& cell : cells_[row]) cell = {' ', attribute};
}

void CellGrid::write(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            column_ = 0;
            if (row_ == SCREEN_ROWS - 1) {
                scroll_up(1);
                ++scrolls_;
            } else {
                ++row_;
            }
            continue;
        }
        if (column_ >= SCREEN_COLUMNS) continue;  // no wrapping: the rest is lost
        cells_[row_][column_++] = {c, attribute};
    }
}

int CellGrid::take_scrolls() {
    const int scrolls = scrolls_;
    scrolls_ = 0;
    return scrolls;
}
