/* The floor for a cold start with a script: reads the file line by line
 * with fgets through a 64 KiB stream buffer, as valikko's loader reads it,
 * then does what floor.c does with the frame given as the second argument.
 *
 *   bench_fgets_floor FILE FRAME */
#include <stdio.h>

#include "floor_frame.h"

/* valikko keeps at most 299 characters of a line; one more for the line
 * feed and the terminator, so each line of a script comes in one call. */
#define LINE_ROOM (300 + 1)

static int read_lines(const char* path) {
    static char stream_buffer[64 * 1024];
    FILE* file = fopen(path, "r");
    if (!file) return -1;
    setvbuf(file, stream_buffer, _IOFBF, sizeof stream_buffer);
    char line[LINE_ROOM];
    int lines = 0;
    while (fgets(line, sizeof line, file)) ++lines;
    fclose(file);
    return lines;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    if (read_lines(argv[1]) < 0) return 1;

    return show_frames_until_key(argv[2], 0, 0);
}
