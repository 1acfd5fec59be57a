// The screen layer: remembered cursor, the character mirror, keys.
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

// The console in use. Without set_console() the terminal console is started
// on first use (after a successful load, never before a load error).
Console& console();
void set_console(Console* console);
// Restores the terminal if it was started (normal end of the program).
void close_console();
// Runs a System command line through the console; -1 when not started.
int16_t run_shell_command(const char* command_line);
// Cursor (0,0), mirror all zero bytes, attribute 0x07: the program's start.
void reset_screen();
