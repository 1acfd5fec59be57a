// Reading UTF-8: one character at a time, with every malformed form told
// apart. Keys, file names and script files all come through here.
#pragma once

#include <cstddef>

// The longest UTF-8 form of a character, in bytes.
constexpr std::size_t UTF8_MAX_CHAR = 4;

// One character of UTF-8 text. A byte that starts no valid sequence (an
// overlong form, a surrogate, a stray continuation byte, ...) is one invalid
// character of length 1. A valid start cut off by the end of the text is
// `truncated`, also of length 1.
struct utf8_char {
    char32_t code;  // the code point; the byte itself when not valid
    std::size_t length;
    bool valid;
    bool truncated;
};
// The character at p; p must be before end.
utf8_char next_utf8_char(const char* p, const char* end);
