// The PC text attribute as ECMA-48 SGR parameters: PC colour n is ANSI
// colour {0,4,2,6,1,5,3,7}[n & 7], foreground 8-15 the bright colours,
// bit 7 blink. The terminal's frames and the screens written as text share
// this one table.
#pragma once

#include <cstdint>
#include <string>

int foreground_sgr(uint8_t attribute);  // 30-37, 90-97
int background_sgr(uint8_t attribute);  // 40-47
bool blinks(uint8_t attribute);
// The whole attribute from a reset: ESC [ 0 ; fg ; bg [; 5] m.
std::string attribute_sgr(uint8_t attribute);
