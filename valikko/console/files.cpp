/*
 * Opens the path first and checks the type on the descriptor, so the file checked is the file read
 * even if the path changes in between.
 */
#include "console/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

FILE* open_regular_file(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int why = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        // Set after close(), which may change errno.
        errno = why;
        return nullptr;
    }
    FILE* file = fdopen(fd, "r");
    if (!file) {
        const int why = errno;
        ::close(fd);
        errno = why;
    }
    return file;
}
