// What the terminal named by $TERM can do: for the common types from a
// table, for the rest from the terminfo database.
#pragma once

struct TerminalCapabilities {
    bool described = false;         // $TERM has an entry (else ECMA-48 is assumed)
    bool cursor_addressing = true;  // cup: the cursor can be put anywhere
    bool back_colour_erase = true;  // bce: clearing fills with the current background
};

// A terminal type whose entry every terminfo database holds alike: it can
// put the cursor anywhere, and clears in the background colour or not.
struct KnownTerminal {
    const char* name;
    bool back_colour_erase;
};
// Ended by a null name.
extern const KnownTerminal known_terminals[];

// Found once, on the first call, for the terminal on fd; no output, no
// question to the terminal. Without $TERM, without an entry for it, or in a
// build without the terminfo reader: an ECMA-48 terminal.
const TerminalCapabilities& terminal_capabilities(int fd);

// What terminal_capabilities finds for the named type, afresh: from the
// table when the type is in it and the database is where it always is (no
// TERMINFO, TERMINFO_DIRS or ~/.terminfo of the user's own, which may
// describe it otherwise), else from the database.
TerminalCapabilities capabilities_of(const char* term, int fd);

// The capabilities of the named terminal type, read from the database (tests).
TerminalCapabilities read_terminal_capabilities(const char* term, int fd);
