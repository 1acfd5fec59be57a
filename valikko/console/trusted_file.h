// Whether the user running the program could change a file, or what its
// path leads to: the script of a restricted menu must be the
// administrator's alone.
#pragma once

#include <string>

// Why the user running the program (root excepted) could change the file
// at `path` or put another in its place: the file or a directory above it,
// on the path as written or as it resolves, is writable by them or theirs
// (whose owner may make it writable). Empty when nothing is.
std::string writable_by_user(const std::string& path);
