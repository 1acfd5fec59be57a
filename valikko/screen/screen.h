// The screen layer: the remembered cursor, the character mirror and keys,
// over whichever console is in use.
#pragma once

#include <cstdint>

class Console;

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
// Runs a System command line through the console; -1 when there is none.
int16_t run_shell_command(const char* command_line);
// Cursor (0,0), mirror all zero bytes, attribute 0x07, no keys read: the
// program's start. The console stays.
void reset_screen();
