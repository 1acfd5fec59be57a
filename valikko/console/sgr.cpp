/*
 * Splits a PC attribute byte into colour and blink parameters, joined by attribute_sgr.
 */
#include "console/sgr.h"

namespace {

// Swaps bits 0 and 2: blue is 1 in PC order, 4 in ANSI.
const int ANSI_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

int foreground_sgr(uint8_t attribute) {
    const int foreground = attribute & 0x0F;
    return (foreground >= 8 ? 90 : 30) + ANSI_COLOUR[foreground & 7];
}

int background_sgr(uint8_t attribute) {
    // Blink is masked off: 0x9F gives 44.
    return 40 + ANSI_COLOUR[(attribute >> 4) & 0x07];
}

bool blinks(uint8_t attribute) {
    return (attribute & 0x80) != 0;
}

std::string attribute_sgr(uint8_t attribute) {
    std::string out = "\x1b[0;" + std::to_string(foreground_sgr(attribute)) + ';' +
                      std::to_string(background_sgr(attribute));
    // The leading 0 already cleared any earlier blink.
    if (blinks(attribute)) out += ";5";
    return out + 'm';
}
