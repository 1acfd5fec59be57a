#include "screen/screen.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/cell_grid.h"
#include "console/console.h"
#include "mjonot.h"
#include "script/codes.h"

namespace {

constexpr int16_t WIDTH = SCREEN_COLUMNS;
constexpr int16_t HEIGHT = SCREEN_ROWS;
constexpr int16_t PUT_TEXT_SIZE = 300;

// Draws nothing and has no keys: what the layer uses before a console is
// set, so that no call can reach a null console.
class NoConsole : public Console {
   public:
    void clear() override {}
    void set_cursor(int, int) override {}
    void write(const char*, std::size_t) override {}
    void set_attribute(uint8_t attribute) override { attribute_ = attribute; }
    uint8_t attribute() const override { return attribute_; }
    uint16_t read_key() override { throw input_ended(); }
    void flush() override {}
    int run_shell(const command_request&) override { return -1; }

   private:
    uint8_t attribute_ = 0x07;
};

// One piece of put_text: clipped at the right edge, copied to the mirror and
// written at the remembered cursor.
void put_piece(const char* piece) {
    screen_state& screen = screen_memory();
    int16_t n = static_cast<int16_t>(std::strlen(piece));
    if (screen.x + n >= WIDTH) n = WIDTH - screen.x;
    if (n < 0) n = 0;
    std::memcpy(screen.mirror + screen.y * WIDTH + screen.x, piece, n);
    Console& out = console();
    out.set_cursor(screen.x + 1, screen.y + 1);
    out.write(piece, n);
    screen.x = static_cast<int16_t>(screen.x + n);
}

void start_new_line() {
    screen_state& screen = screen_memory();
    screen.x = 0;
    if (screen.y < HEIGHT - 1) ++screen.y;
    console().write("\n", 1);
}

}  // namespace

uint16_t read_key() {
    ++screen_memory().keys;
    Console& in = console();
    in.flush();
    return in.read_key();
}

long keys_read() {
    return screen_memory().keys;
}

const char* clear_screen(char*) {
    screen_state& screen = screen_memory();
    console().clear();
    std::memset(screen.mirror, ' ', sizeof screen.mirror);
    screen.x = 0;
    screen.y = 0;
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
    char* ended = screen_memory().tokenizer_end;
    ended[0] = 0;
    palanen(ended, "\n", &left);
}

int16_t put_decoded(const char* text) {
    char* copy = tee_jono(text);
    if (copy == nullptr) {
        put_text(text);
        return 1;
    }
    decode_codes(copy);
    put_text(copy);
    std::free(copy);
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
    screen_state& screen = screen_memory();
    screen.x = x;
    screen.y = y;
    return 0;
}

int16_t cursor_x() {
    return screen_memory().x;
}
int16_t cursor_y() {
    return screen_memory().y;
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
    return screen_memory().mirror;
}

Console& console() {
    // A console's state is its own, as a terminal's or a test's is.
    static NoConsole none;
    Console* const set = screen_memory().console;
    return set ? *set : none;
}

void set_console(Console* console) {
    screen_memory().console = console;
}

bool console_set() {
    return screen_memory().console != nullptr;
}

int run_shell_command(const command_request& command) {
    Console& out = console();
    out.flush();
    return out.run_shell(command);
}

void reset_screen() {
    screen_state& screen = screen_memory();
    Console* const kept = screen.console;
    screen = screen_state{};
    screen.console = kept;
    console().set_attribute(0x07);
}
