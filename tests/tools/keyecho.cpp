// A test program for the terminal: draws a few texts in colour through the
// screen layer and shows the code of every key it reads, until 'q' or the
// end of input. With an argument, writes its process id to that file first;
// with a second, runs that command line whenever 's' is pressed.
#include <unistd.h>

#include <cstdio>

#include "console/terminal/terminal_console.h"
#include "screen/screen.h"

namespace {

void show_key(int count, uint16_t key) {
    char line[40];
    std::snprintf(line, sizeof line, "n=%d last=%04X   ", count, key);
    move_cursor(0, 6);
    put_text(line);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (FILE* f = std::fopen(argv[1], "w")) {
            std::fprintf(f, "%ld\n", static_cast<long>(getpid()));
            std::fclose(f);
        }
    }
    int count = 0;
    TerminalConsole terminal;
    set_console(&terminal);
    try {
        set_color(0x1F);
        clear_screen(nullptr);
        move_cursor(2, 1);
        put_text("\xC9\xCD\xCD\xBB keyecho");  // a framed title in box-drawing glyphs
        set_color(0x1E);
        move_cursor(2, 3);
        put_text("p\x84iv\x84 ja y\x94 \x8E\x99");  // päivä ja yö ÄÖ
        set_color(0x07);
        move_cursor(2, 4);
        put_text("raw\x1b[31mcontrol");  // an Esc in a text is shown, never obeyed
        move_cursor(0, 8);
        put_text(
            "0123456789012345678901234567890123456789"
            "0123456789012345678901234567890123456789");  // a full row
        show_key(0, 0);
        for (;;) {
            const uint16_t key = read_key();
            show_key(++count, key);
            if (key == 'q') break;
            if (key == 's' && argc > 2) run_shell_command({argv[2]});
        }
    } catch (const input_ended&) {
    }
    terminal.restore();
    std::printf("keyecho ended after %d keys\n", count);
    return 0;
}
