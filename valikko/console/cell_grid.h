// The 80x25 text screen as a grid of character and attribute cells, with a
// cursor that writes like the console does: a line feed moves to the start
// of the next row (scrolling on the bottom row), nothing wraps at the right
// edge. The one grid type for a screen's cells: a console's grid holds what
// is to be shown, the frame encoder's what the terminal shows.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;

struct Cell {
    unsigned char ch;
    uint8_t attr;
    bool operator==(const Cell&) const = default;
};

class CellGrid {
   public:
    CellGrid() { clear(); }

    // Blanks in the current attribute, cursor to the top left.
    void clear();
    // 1-based column and row; a position off the screen leaves the cursor.
    void set_cursor(int column, int row);
    // CP437 bytes at the cursor in the current attribute.
    void write(const char* text, std::size_t length);

    uint8_t attribute = 0x07;

    const Cell& at(int column, int row) const { return cells_[row][column]; }
    Cell& at(int column, int row) { return cells_[row][column]; }
    int column() const { return column_; }  // 0-based; SCREEN_COLUMNS after a write to the edge
    int row() const { return row_; }
    // Moves every row up by `rows` (1 to SCREEN_ROWS - 1); the rows that
    // come in at the bottom are blanks in the current attribute.
    void scroll_up(int rows);
    // Rows scrolled by line feeds since the last call.
    int take_scrolls();

   private:
    Cell cells_[SCREEN_ROWS][SCREEN_COLUMNS];
    int column_ = 0;
    int row_ = 0;
    int scrolls_ = 0;
};
