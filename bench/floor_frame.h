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
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

static int write_text(const char* text) {
    size_t length = strlen(text);
    return write(1, text, length) == (ssize_t)length ? 0 : 1;
}

static char read_key(void) {
    char key = 0;
    while (read(0, &key, 1) < 0) {
    }
    return key;
}

/* /bin/sh -c command, waited for: fork and exec, the cheapest way for a
 * program this small (FLOOR_SPAWN: posix_spawn, which costs it a stack
 * mapped for the child, for context). */
static void run_command(const char* command) {
    char* argv[] = {"sh", "-c", (char*)command, 0};
    pid_t child;
#ifdef FLOOR_SPAWN
    if (posix_spawn(&child, "/bin/sh", 0, 0, argv, environ) != 0) return;
#else
    child = fork();
    if (child == 0) {
        execve("/bin/sh", argv, environ);
        _exit(127);
    }
    if (child < 0) return;
#endif
    int status;
    while (waitpid(child, &status, 0) < 0) {
    }
}

/* Raw mode, the frame in one write(), a key read (answered with reply,
 * after the command, when there is one), the terminal given back. */
static int show_frames_until_key(const char* frame, const char* reply, const char* command) {
    struct termios saved, raw;
    int tty = tcgetattr(0, &saved) == 0;
    if (tty) {
        raw = saved;
        cfmakeraw(&raw);
        tcsetattr(0, TCSANOW, &raw);
    }

    if (write_text(frame)) return 1;
    read_key();
    if (reply) {
        if (command) run_command(command);
        if (write_text(reply)) return 1;
        read_key();
    }

    if (write(1, floor_restore, sizeof floor_restore - 1) < 0) return 1;
    if (tty) tcsetattr(0, TCSADRAIN, &saved);
    return 0;
}
#endif

#endif
