/* The floor for a frame: raw mode, the frame given as the first argument
 * sent in one write(), a key read, the terminal given back; nothing else.
 * The benchmark passes valikko's own frames, byte for byte, so the floor
 * draws exactly the same screen. Built -static like valikko (and once
 * dynamic, for context).
 *
 *   bench_floor FRAME [REPLY [COMMAND]]
 *
 * With REPLY the first key is answered with those bytes (valikko's redraw),
 * after running /bin/sh -c COMMAND and waiting for it when that is given
 * (valikko's repaint after a System command); the next key ends. */
#include "floor_frame.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) return 2;
    return show_frames_until_key(argv[1], argc > 2 ? argv[2] : 0, argc > 3 ? argv[3] : 0);
}
