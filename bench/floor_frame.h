/* What every floor does with valikko's first frame, and the bytes valikko
 * sends when it gives the terminal back (CAN, attributes off, the modes a
 * full-screen command may have left on set back, autowrap on, cursor
 * visible, main screen). */
#ifndef FLOOR_FRAME_H
#define FLOOR_FRAME_H

static const char floor_restore[] =
    "\x18\x1b[0m"
    "\x1b[r\x1b[?6l\x1b[4l\x1b[?1l"
    "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l"
    "\x1b[?1004l\x1b[?2004l"
    "\x1b[?7h\x1b[?25h\x1b[?1049l";

#ifndef FLOOR_WITHOUT_LIBC
#include <string.h>
#include <termios.h>
#include <unistd.h>

/* Raw mode, the frame in one write(), a key read, the terminal given back. */
static int show_frame_until_key(const char* frame) {
    struct termios saved, raw;
    int tty = tcgetattr(0, &saved) == 0;
    if (tty) {
        raw = saved;
        cfmakeraw(&raw);
        tcsetattr(0, TCSANOW, &raw);
    }

    size_t length = strlen(frame);
    if (write(1, frame, length) != (ssize_t)length) return 1;

    char key;
    while (read(0, &key, 1) < 0) {
    }

    if (write(1, floor_restore, sizeof floor_restore - 1) < 0) return 1;
    if (tty) tcsetattr(0, TCSADRAIN, &saved);
    return 0;
}
#endif

#endif
