// The terminfo database through ncurses' reader (setupterm, tigetflag,
// tigetstr). Its header defines a macro for every capability name, so it is
// included here and nowhere else.
#include "console/terminal/terminfo.h"

#include <cstdlib>

#ifdef VALIKKO_HAVE_TERMINFO
#include <curses.h>
#include <term.h>
#endif

TerminalCapabilities read_terminal_capabilities(const char* term, int fd) {
    TerminalCapabilities capabilities;
    if (term == nullptr || *term == 0) return capabilities;
#ifdef VALIKKO_HAVE_TERMINFO
    int status = 0;
    // An unknown type (status 0) or no database (-1) leaves ECMA-48.
    if (setupterm(term, fd, &status) != OK) {
        // An entry that the reader itself cannot use (a hard-copy terminal).
        if (status == 1) capabilities = {true, false, false};
        return capabilities;
    }
    capabilities.described = true;
    const char* cup = tigetstr(const_cast<char*>("cup"));
    capabilities.cursor_addressing = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    capabilities.back_colour_erase = tigetflag(const_cast<char*>("bce")) > 0;
    del_curterm(cur_term);
#else
    (void)fd;
#endif
    return capabilities;
}

const TerminalCapabilities& terminal_capabilities(int fd) {
    static const TerminalCapabilities capabilities =
        read_terminal_capabilities(std::getenv("TERM"), fd);
    return capabilities;
}
