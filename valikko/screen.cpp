// The screen layer: the remembered cursor, the character mirror and keys,
// over whichever console is in use.
#include "screen.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "console.h"
#include "loader.h"
#include "lookup.h"
#include "menu_loop.h"
#include "mjonot.h"
#include "scoped_text.h"
#include "terminal_console.h"

namespace {

constexpr int16_t WIDTH = 80;
constexpr int16_t HEIGHT = 25;
constexpr int16_t PUT_TEXT_SIZE = 300;

int16_t remembered_x = 0;
int16_t remembered_y = 0;
unsigned char mirror[WIDTH * HEIGHT];

Console* chosen_console = nullptr;
std::unique_ptr<TerminalConsole> terminal;

// One piece of put_text: clipped at the right edge, copied to the mirror and
// written at the remembered cursor.
void put_piece(const char* piece) {
    int16_t n = static_cast<int16_t>(std::strlen(piece));
    if (remembered_x + n >= WIDTH) n = WIDTH - remembered_x;
    if (n < 0) n = 0;
    std::memcpy(mirror + remembered_y * WIDTH + remembered_x, piece, n);
    Console& out = console();
    out.set_cursor(remembered_x + 1, remembered_y + 1);
    out.write(piece, n);
    remembered_x = static_cast<int16_t>(remembered_x + n);
}

void start_new_line() {
    remembered_x = 0;
    if (remembered_y < HEIGHT - 1) ++remembered_y;
    console().write("\n", 1);
}

}  // namespace

uint16_t read_key() {
    reset_display_budget();
    reset_lookup_budget();
    Console& in = console();
    in.flush();
    const int first = in.read_key_byte();
    if (first != 0) return static_cast<uint16_t>(first & 0xFF);
    return static_cast<uint16_t>((in.read_key_byte() & 0xFF) << 8);
}

const char* clear_screen(char*) {
    console().clear();
    std::memset(mirror, ' ', sizeof mirror);
    remembered_x = 0;
    remembered_y = 0;
    return nullptr;
}

void put_text(const char* text) {
    char copy[PUT_TEXT_SIZE];
    kopioi_jono(copy, PUT_TEXT_SIZE, text);
    int16_t left = 0;
    const char* piece = palanen(copy, "\n", &left);
    for (;;) {
        put_piece(piece);
        if (left <= 0) break;
        start_new_line();
        piece = palanen(nullptr, "\n", &left);
    }
    // The split ran over this function's own copy, which is gone once it
    // returns: leave the shared tokenizer at the end of an empty text, so
    // that a later continuation reports the end instead of reading a dead
    // stack frame.
    static char ended[1];
    ended[0] = 0;
    palanen(ended, "\n", &left);
}

int16_t put_decoded(const char* text) {
    char* copy = tee_jono(text);
    if (copy == nullptr) {
        put_text(text);
        return 1;
    }
    heap_text owner(copy);
    for (char* p = copy; *p != 0; ++p) *p = script_character(*p);
    put_text(copy);
    return 0;
}

int16_t move_cursor(int16_t x, int16_t y) {
    // Negative positions are nobody's intent; the nearest edge is the
    // safest place for them, and keeps the mirror index in range.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x >= WIDTH) x = WIDTH - 1;
    if (y >= HEIGHT) y = HEIGHT - 1;
    console().set_cursor(x + 1, y + 1);
    remembered_x = x;
    remembered_y = y;
    return 0;
}

int16_t cursor_x() {
    return remembered_x;
}
int16_t cursor_y() {
    return remembered_y;
}
int16_t screen_width() {
    return WIDTH;
}
int16_t screen_height() {
    return HEIGHT;
}

int16_t set_color(int16_t attribute) {
    Console& out = console();
    const int16_t old = out.attribute();
    out.set_attribute(static_cast<uint8_t>(attribute & 0xFF));
    return old;
}

const unsigned char* screen_image() {
    return mirror;
}

Console& console() {
    if (chosen_console != nullptr) return *chosen_console;
    if (!terminal) terminal = std::make_unique<TerminalConsole>();
    return *terminal;
}

void set_console(Console* console) {
    chosen_console = console;
}

void close_console() {
    if (!terminal) return;
    terminal->restore();
    terminal.reset();
}

int16_t run_shell_command(const char* command_line) {
    Console& out = console();
    out.flush();
    return static_cast<int16_t>(out.run_shell(command_line));
}

void reset_screen() {
    remembered_x = 0;
    remembered_y = 0;
    std::memset(mirror, 0, sizeof mirror);
    if (chosen_console != nullptr) chosen_console->set_attribute(0x07);
    if (terminal) terminal->set_attribute(0x07);
}
