// The terminfo database through ncurses' reader (setupterm, tigetflag,
// tigetstr). Its header defines a macro for every capability name, so it is
// included here and nowhere else.
#include "console/terminal/terminfo.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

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

// Reading an entry costs more than the rest of a small menu's start (the
// reader's set-up, a file, a dozen fresh pages); these types are nearly all
// a menu meets, and their entries are the same in every database.
const KnownTerminal known_terminals[] = {
    {"xterm", true},
    {"xterm-256color", true},
    {"xterm-vt220", true},
    {"xterm-xfree86", true},
    {"xterm-color", false},
    {"xterm-mono", false},
    {"xterm-r5", false},
    {"xterm-r6", false},
    {"screen", false},
    {"screen-256color", false},
    {"screen-bce", true},
    {"screen-256color-bce", true},
    {"screen-s", false},
    {"screen-w", false},
    {"screen.xterm-256color", false},
    {"tmux", false},
    {"tmux-256color", false},
    {"linux", true},
    {nullptr, false},
};

namespace {

const KnownTerminal* known_terminal(const char* term) {
    for (const KnownTerminal* known = known_terminals; known->name; ++known)
        if (std::strcmp(known->name, term) == 0) return known;
    return nullptr;
}

// Whether the user has a database of their own, which the reader would
// search first.
bool own_database() {
    if (std::getenv("TERMINFO") || std::getenv("TERMINFO_DIRS")) return true;
    const char* home = std::getenv("HOME");
    struct stat info {};
    return home && *home && stat((std::string(home) + "/.terminfo").c_str(), &info) == 0;
}

}  // namespace

TerminalCapabilities capabilities_of(const char* term, int fd) {
    const KnownTerminal* known = term ? known_terminal(term) : nullptr;
    if (!known || own_database()) return read_terminal_capabilities(term, fd);
    TerminalCapabilities capabilities;
    capabilities.described = true;
    capabilities.back_colour_erase = known->back_colour_erase;
    return capabilities;
}

const TerminalCapabilities& terminal_capabilities(int fd) {
    static const TerminalCapabilities capabilities = capabilities_of(std::getenv("TERM"), fd);
    return capabilities;
}
