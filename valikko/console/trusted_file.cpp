// A file and the directories above it, as written and as resolved.
#include "console/trusted_file.h"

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

std::string first_writable(const std::vector<std::string>& paths) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (access(paths[i].c_str(), W_OK) != 0) continue;
        return i == 0 ? "the file can be written by the user running the menu"
                      : "the directory '" + paths[i] +
                            "' above it can be written by the user running the menu";
    }
    return std::string();
}

}  // namespace

std::string writable_by_user(const std::string& path) {
    if (getuid() == 0) return std::string();
    const std::string written = absolute(path);
    if (std::string why = first_writable(chain(written)); !why.empty()) return why;
    char resolved[PATH_MAX];
    if (!realpath(written.c_str(), resolved))
        return std::string("it cannot be resolved: ") + std::strerror(errno);
    return first_writable(chain(resolved));
}
