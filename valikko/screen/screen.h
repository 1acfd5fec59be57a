// The screen layer: the remembered cursor, the character mirror and keys,
// over whichever console is in use.
#pragma once

#include <cstdint>

#include "console/cell_grid.h"

class Console;
struct command_request;

// What the screen layer remembers. It is one member of the engine's state
// (interp/engine.h), reset with the rest of it; the layer reaches it through
// screen_memory(), which is defined with that state.
struct screen_state {
    int16_t x = 0;
    int16_t y = 0;
    // The character mirror: what put_text wrote where, row after row. It
    // does not scroll.
    unsigned char mirror[SCREEN_COLUMNS * SCREEN_ROWS] = {};
    long keys = 0;  // read since the start
    // Installed by set_console; a reset keeps it.
    Console* console = nullptr;
    // Where the shared tokenizer is left once the text it walked is gone
    // (put_text's copy, capture_args'): the end of this empty text.
    char tokenizer_end[1] = {};
};
screen_state& screen_memory();

uint16_t read_key();
const char* clear_screen(char* text);  // also the Clear command; returns null
void put_text(const char* text);
int16_t put_decoded(const char* text);
int16_t move_cursor(int16_t x, int16_t y);
int16_t cursor_x();
int16_t cursor_y();
int16_t screen_width();
int16_t screen_height();
int16_t set_color(int16_t attribute);
// The 2000-byte character mirror, row after row.
const unsigned char* screen_image();

// How many keys have been read since the start: what the per-key budgets
// of the interpreter count from.
long keys_read();

// The console drawn on and read from; null until one is set.
Console& console();
void set_console(Console* console);
bool console_set();
// Runs a System command through the console: its exit status, -1 when no
// shell could be started (or there is no console).
int run_shell_command(const command_request& command);
// Cursor (0,0), mirror all zero bytes, attribute 0x07, no keys read: the
// program's start. The console stays. The engine's reset does this too;
// on its own it starts a new screen over the same script.
void reset_screen();
