/*
 * Builds Alt+letter key codes from a scan code table; 'a' and 'A' both give 0x1E00, and anything
 * but a letter gives 0.
 */
#include "console/keys.h"

namespace {

// PC scan codes of the letters A-Z.
const uint8_t LETTER_SCAN_CODES[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

uint16_t alt_letter_key(char letter) {
    // Bit 0x20 folds upper case onto lower.
    const char lower = static_cast<char>(letter | 0x20);
    if (lower < 'a' || lower > 'z') return 0;
    return static_cast<uint16_t>(LETTER_SCAN_CODES[lower - 'a'] << 8);
}
