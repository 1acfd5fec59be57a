/*
 * Builds a command's environment from the fixed entries, then adds the caller's entries whose
 * names kept() accepts.
 */
#include "console/command_environment.h"

#include <cstring>

namespace {

const char* const KEPT[] = {"HOME", "USER", "LOGNAME", "TERM", "LANG", "TZ"};

const char* const FIXED[] = {
    "PATH=/usr/local/bin:/usr/bin:/bin",
    "SHELL=/bin/false",
    "LESSSECURE=1",
    "PAGER=less",
    "MANPAGER=less",
    "SYSTEMD_PAGERSECURE=1",
    "EDITOR=/bin/false",
    "VISUAL=/bin/false",
};

bool kept(const char* entry) {
    const char* equals = std::strchr(entry, '=');
    if (!equals) return false;
    const std::size_t length = static_cast<std::size_t>(equals - entry);
    // Something must follow the prefix: LC_ALL=C has a name of 6 characters and passes, LC_=x has
    // 3 and does not.
    if (length > 3 && std::strncmp(entry, "LC_", 3) == 0) return true;
    // Comparing the lengths too keeps LANGUAGE from passing as LANG.
    for (const char* name : KEPT)
        if (std::strlen(name) == length && std::strncmp(entry, name, length) == 0) return true;
    return false;
}

}  // namespace

std::vector<std::string> restricted_environment(char* const* caller) {
    std::vector<std::string> out(std::begin(FIXED), std::end(FIXED));
    for (char* const* entry = caller; entry && *entry; ++entry)
        if (kept(*entry)) out.emplace_back(*entry);
    return out;
}
