// The environment a command of a restricted menu gets: not the caller's.
#pragma once

#include <string>
#include <vector>

// A fixed PATH (/usr/local/bin:/usr/bin:/bin); from the caller's
// environment only HOME, USER, LOGNAME, TERM, LANG, LC_* and TZ; and what
// keeps pagers and editors from starting a shell: SHELL=/bin/false,
// LESSSECURE=1, PAGER=less, MANPAGER=less, SYSTEMD_PAGERSECURE=1,
// EDITOR=/bin/false, VISUAL=/bin/false.
std::vector<std::string> restricted_environment(char* const* caller);
