/* The floor for the first frame: raw mode, the frame given as its one
 * argument sent in one write(), a key read, the terminal given back; nothing
 * else. The benchmark passes valikko's own first frame, byte for byte, so the
 * floor draws exactly the same screen. Built -static like valikko (and once
 * dynamic, for context). */
#include <string.h>
#include <termios.h>
#include <unistd.h>

/* The bytes valikko sends when it gives the terminal back. */
static const char restore[] = "\x18\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    struct termios saved, raw;
    int tty = tcgetattr(0, &saved) == 0;
    if (tty) {
        raw = saved;
        cfmakeraw(&raw);
        tcsetattr(0, TCSANOW, &raw);
    }

    size_t length = strlen(argv[1]);
    if (write(1, argv[1], length) != (ssize_t)length) return 1;

    char key;
    while (read(0, &key, 1) < 0) {
    }

    if (write(1, restore, sizeof restore - 1) < 0) return 1;
    if (tty) tcsetattr(0, TCSADRAIN, &saved);
    return 0;
}
