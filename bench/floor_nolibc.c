/* The floor without a C library: what floor.c does, in system calls made
 * directly (x86-64 Linux), with no start-up code but the few instructions of
 * _start. Raw mode through the TCGETS/TCSETS ioctls, the frame given as the
 * one argument in one write, one key, the terminal given back, exit. */

typedef unsigned long size_t;

#define FLOOR_WITHOUT_LIBC
#include "floor_frame.h"

enum { SYS_read = 0, SYS_write = 1, SYS_ioctl = 16, SYS_exit_group = 231 };
enum { TCGETS = 0x5401, TCSETS = 0x5402, TCSETSW = 0x5403 };

/* The kernel's struct termios (not the C library's, which is larger). */
struct kernel_termios {
    unsigned int c_iflag, c_oflag, c_cflag, c_lflag;
    unsigned char c_line;
    unsigned char c_cc[19];
};

/* The flags cfmakeraw clears and sets. */
enum {
    IGNBRK = 01,
    BRKINT = 02,
    PARMRK = 010,
    ISTRIP = 040,
    INLCR = 0100,
    IGNCR = 0200,
    ICRNL = 0400,
    IXON = 02000,
    OPOST = 01,
    ISIG = 01,
    ICANON = 02,
    ECHO = 010,
    ECHONL = 0100,
    IEXTEN = 0100000,
    CSIZE = 060,
    PARENB = 0400,
    CS8 = 060,
    VTIME = 5,
    VMIN = 6
};

static long syscall3(long number, long a, long b, long c) {
    long result;
    __asm__ volatile("syscall"
                     : "=a"(result)
                     : "a"(number), "D"(a), "S"(b), "d"(c)
                     : "rcx", "r11", "memory");
    return result;
}

static int floor_main(long argc, char** argv) {
    if (argc != 2) return 2;
    struct kernel_termios saved, raw;
    int tty = syscall3(SYS_ioctl, 0, TCGETS, (long)&saved) == 0;
    if (tty) {
        raw = saved;
        raw.c_iflag &=
            ~(unsigned)(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        raw.c_oflag &= ~(unsigned)OPOST;
        raw.c_lflag &= ~(unsigned)(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_cflag = (raw.c_cflag & ~(unsigned)(CSIZE | PARENB)) | CS8;
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        syscall3(SYS_ioctl, 0, TCSETS, (long)&raw);
    }

    size_t length = 0;
    while (argv[1][length]) ++length;
    if (syscall3(SYS_write, 1, (long)argv[1], (long)length) != (long)length) return 1;

    char key;
    while (syscall3(SYS_read, 0, (long)&key, 1) < 0) {
    }

    syscall3(SYS_write, 1, (long)floor_restore, sizeof floor_restore - 1);
    if (tty) syscall3(SYS_ioctl, 0, TCSETSW, (long)&saved);
    return 0;
}

/* The kernel starts here with argc at the stack pointer and argv after it. */
__attribute__((used)) static void start_c(long* stack) {
    long status = floor_main(stack[0], (char**)(stack + 1));
    syscall3(SYS_exit_group, status, 0, 0);
    for (;;) {
    }
}

__asm__(
    ".text\n"
    ".globl _start\n"
    "_start:\n"
    "    xor %ebp, %ebp\n"
    "    mov %rsp, %rdi\n"
    "    and $-16, %rsp\n"
    "    call start_c\n"
    "    hlt\n");
