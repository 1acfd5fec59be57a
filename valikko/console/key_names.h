// Keys written as text, for runs without a terminal: characters stand for
// themselves, <Enter>, <Esc>, <Up>, <F1> ... for the keys, <lt> for a '<'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct key_names_result {
    std::vector<uint16_t> keys;
    std::string error;  // empty when the text was read whole
};

// Reads a text of keys in UTF-8: each character is its code page 437 key
// (typing ä gives 0x84); a character code page 437 lacks, an unknown <Name>
// or a '<' that starts none is an error.
key_names_result parse_key_names(std::string_view text);
