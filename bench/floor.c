/* The floor for the first frame: raw mode, the frame given as its one
 * argument sent in one write(), a key read, the terminal given back; nothing
 * else. The benchmark passes valikko's own first frame, byte for byte, so the
 * floor draws exactly the same screen. Built -static like valikko (and once
 * dynamic, for context). */
#include "floor_frame.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    return show_frame_until_key(argv[1]);
}
