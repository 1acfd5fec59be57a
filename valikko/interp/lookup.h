// Section lookup by wildcard name, call arguments, bracketed names.
#pragma once

#include <cstdint>

struct MENU;

MENU* find_menu(MENU** menus, const char* name);
int16_t capture_args(const char* name);
// The call-argument slots 0-9 (valikko.h's set_arg and get_arg are these):
// 0 when stored, 1 for a slot that does not exist; a null text is no change.
int16_t set_argument(int16_t n, const char* text);
// NO_TEXT for a slot that does not exist.
const char* get_argument(int16_t n);
char* bracket_name(char* dest, int16_t size, const char* name, const char* suffix);
const char* one_char_text(char c);
