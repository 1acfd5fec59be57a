#include "screen.h"

#include "console.h"

uint16_t read_key() { return 0; }
const char* clear_screen(char*) { return nullptr; }
void put_text(const char*) {}
int16_t put_decoded(const char*) { return 0; }
int16_t move_cursor(int16_t, int16_t) { return 0; }
int16_t cursor_x() { return 0; }
int16_t cursor_y() { return 0; }
int16_t screen_width() { return 80; }
int16_t screen_height() { return 25; }
int16_t set_color(int16_t) { return 7; }
static unsigned char mirror[2000];
const unsigned char* screen_image() { return mirror; }
static Console* current = nullptr;
Console& console() { return *current; }
void set_console(Console* c) { current = c; }
void close_console() {}
int16_t run_shell_command(const char*) { return -1; }
void reset_screen() {}
