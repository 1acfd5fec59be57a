// The frame encoder: turns the difference between the cell grid and what
// the terminal shows into ECMA-48 bytes. It does no I/O.
#pragma once

#include <cstdint>
#include <string>

#include "console/cell_grid.h"
#include "console/cp437.h"

class FrameEncoder {
   public:
    // charset: what the glyphs go out as. back_colour_erase: whether the
    // terminal fills what it clears with the current background (terminfo's
    // bce); without it every cell is painted, blanks included.
    explicit FrameEncoder(Charset charset = Charset::utf8, bool back_colour_erase = true);

    // The terminal's size; a smaller one than 80x25 shows the top-left part.
    void set_terminal_size(int columns, int rows);
    // The terminal shows something unknown: the next frame clears it and
    // paints every cell.
    void forget_screen();
    // Appends to `out` what brings the terminal to the grid: its cells, its
    // cursor and its attribute. `scrolls` is how many rows the grid
    // scrolled since the last frame.
    void encode(const CellGrid& grid, int scrolls, std::string& out);

   private:
    void mark_all_unknown();
    void append_scrolls(std::string& out, int scrolls);
    uint8_t clear_attribute(const CellGrid& grid, int columns, int rows) const;
    void append_clear(std::string& out, const CellGrid& grid, int columns, int rows);
    bool append_gap(std::string& out, const CellGrid& grid, int column, int row);
    void append_glyph(std::string& out, unsigned char ch) const;
    void append_cell(std::string& out, Cell cell);
    void append_attribute(std::string& out, uint8_t attribute);
    void append_move(std::string& out, int column, int row);
    bool shows(int column, int row, Cell cell) const;

    Charset charset_;
    bool back_colour_erase_;
    // What the terminal shows: in each row, the cells left of
    // known_columns_. A row becomes unknown whole (a clear without bce, a
    // row scrolled in) and known whole by a clear with bce, or from the
    // left, as a frame paints it.
    CellGrid shown_;
    int known_columns_[SCREEN_ROWS];
    int shown_attribute_ = -1;  // the terminal's SGR state, -1 unknown
    int shown_column_ = -1;     // the terminal's cursor, -1 unknown
    int shown_row_ = -1;
    int term_columns_ = SCREEN_COLUMNS;
    int term_rows_ = SCREEN_ROWS;
    bool full_redraw_ = true;
};
