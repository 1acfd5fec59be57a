// A file and the directories above it, as written and as resolved.
#include "console/trusted_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The path made absolute, without resolving its links: a link in a
// directory the user can write could be pointed elsewhere.
std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here)) return path;
    return std::string(here) + "/" + path;
}

// The file and every directory above it, the file first.
std::vector<std::string> chain(const std::string& path) {
    std::vector<std::string> out{path};
    std::string at = path;
    for (;;) {
        const std::size_t slash = at.find_last_of('/');
        if (slash == std::string::npos) break;
        at = slash == 0 ? "/" : at.substr(0, slash);
        out.push_back(at);
        if (at == "/") break;
    }
    return out;
}

// Why the user could change the first of the paths they could: they may
// write it, or it is theirs (its owner may give itself the right to).
std::string first_changeable(const std::vector<std::string>& paths) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
        struct stat info {};
        const bool theirs = stat(paths[i].c_str(), &info) == 0 && info.st_uid == getuid();
        const char* how = access(paths[i].c_str(), W_OK) == 0 ? "can be written by"
                          : theirs                            ? "belongs to"
                                                              : nullptr;
        if (!how) continue;
        const std::string what = i == 0 ? "the file" : "the directory '" + paths[i] + "' above it";
        return what + " " + how + " the user running the menu";
    }
    return std::string();
}

}  // namespace

std::string writable_by_user(const std::string& path) {
    if (getuid() == 0) return std::string();
    const std::string written = absolute(path);
    if (std::string why = first_changeable(chain(written)); !why.empty()) return why;
    char resolved[PATH_MAX];
    if (!realpath(written.c_str(), resolved))
        return std::string("it cannot be resolved: ") + std::strerror(errno);
    return first_changeable(chain(resolved));
}
