// The script characters' codes as a 256-entry table, and the bytes a
// decoded line must stop at (the script characters and the backslash),
// both built by the compiler from script_codes. Shared by the line decoder
// and the loader's block decoding.
#pragma once

#include "script/codes.h"

struct script_code_table {
    unsigned char code[256] = {};
    char stops[16] = {};

    constexpr script_code_table() {
        bool taken[256] = {};
        for (int c = 0; c < 256; ++c) code[c] = static_cast<unsigned char>(c);
        int stop_count = 0;
        stops[stop_count++] = '\\';
        for (const CODE_PAIR* pair = script_codes; pair->character; ++pair) {
            const unsigned char c = static_cast<unsigned char>(pair->character);
            if (taken[c]) continue;  // the first pair of a character counts
            taken[c] = true;
            code[c] = pair->code;
            stops[stop_count++] = pair->character;
        }
        stops[stop_count] = 0;
    }
};

const script_code_table& script_code_tables();

// The number of pairs in script_codes, without the closing pair.
constexpr int SCRIPT_CODE_COUNT = 8;
