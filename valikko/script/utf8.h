// UTF-8 text in script files and in the files RL reads: telling it from
// code page 437, and turning it into code page 437, which is all the engine
// works in.
#pragma once

#include <cstddef>

#include "console/utf8.h"

// The UTF-8 byte-order mark.
constexpr char UTF8_BOM[] = "\xEF\xBB\xBF";
constexpr std::size_t UTF8_BOM_LENGTH = 3;
bool starts_with_utf8_bom(const char* text, std::size_t length);

// The code page 437 code of a character; '?' when code page 437 lacks it.
// The characters below 0x80 are their own codes.
unsigned char cp437_code_of(char32_t ch);

// How a text reads: no byte above 0x7F; valid UTF-8 with at least one
// multi-byte character; or anything else. With `cut`, the text is the first
// part of a longer line, so a character cut off at its end still counts as
// valid.
enum class utf8_reading { ascii, utf8, not_utf8 };
utf8_reading read_as_utf8(const char* text, std::size_t length, bool cut);

// Turns UTF-8 text into code page 437, each invalid byte into a '?': at
// most size - 1 characters and a terminator. `cut` tells that the text held
// more characters than fitted.
struct cp437_text {
    std::size_t length;
    bool cut;
};
cp437_text utf8_to_cp437(const char* in, std::size_t length, char* out, std::size_t size);
