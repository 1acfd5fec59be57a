// What the terminal named by $TERM can do, from the terminfo database.
#pragma once

struct TerminalCapabilities {
    bool described = false;         // $TERM has an entry (else ECMA-48 is assumed)
    bool cursor_addressing = true;  // cup: the cursor can be put anywhere
    bool back_colour_erase = true;  // bce: clearing fills with the current background
};

// Read once, on the first call, for the terminal on fd; no output, no
// question to the terminal. Without $TERM, without an entry for it, or in a
// build without the terminfo reader: an ECMA-48 terminal.
const TerminalCapabilities& terminal_capabilities(int fd);

// The capabilities of the named terminal type, read afresh (tests).
TerminalCapabilities read_terminal_capabilities(const char* term, int fd);
