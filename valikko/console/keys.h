// PC key codes: an ordinary key is its CP437 code (1-255), an extended key
// its scan code times 256. The key decoder produces them, the field editor
// and the menus act on them, the tests script them.
#pragma once

#include <cstdint>

enum key_code : uint16_t {
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_ENTER = 13,
    KEY_ESC = 27,
    KEY_CTRL_BACKSPACE = 127,
    KEY_ALT_BACKSPACE = 0x0E00,
    KEY_SHIFT_TAB = 0x0F00,
    KEY_F1 = 0x3B00,
    KEY_F2 = 0x3C00,
    KEY_F3 = 0x3D00,
    KEY_F4 = 0x3E00,
    KEY_F5 = 0x3F00,
    KEY_F6 = 0x4000,
    KEY_F7 = 0x4100,
    KEY_F8 = 0x4200,
    KEY_F9 = 0x4300,
    KEY_F10 = 0x4400,
    KEY_HOME = 0x4700,
    KEY_UP = 0x4800,
    KEY_PAGE_UP = 0x4900,
    KEY_LEFT = 0x4B00,
    KEY_RIGHT = 0x4D00,
    KEY_END = 0x4F00,
    KEY_DOWN = 0x5000,
    KEY_PAGE_DOWN = 0x5100,
    KEY_INSERT = 0x5200,
    KEY_DEL = 0x5300,
    KEY_F11 = 0x8500,
    KEY_F12 = 0x8600,
};

// Alt+letter: the PC scan code of the letter, times 256.
uint16_t alt_letter_key(char letter);
