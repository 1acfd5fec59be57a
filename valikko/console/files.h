// Opening the files a script names.
#pragma once

#include <cstdio>

// Opens a regular file for reading, or nothing. A FIFO nobody writes to
// would block the open, and a device can have an endless first line or none
// that ever comes: the menu must never hang on one. When the path names
// something other than a regular file, errno is EISDIR for a directory and
// EINVAL for the rest.
FILE* open_regular_file(const char* path);
