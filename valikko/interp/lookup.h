// Section lookup by wildcard name, call arguments, bracketed names.
#pragma once

#include <cstdint>

struct MENU;

MENU* find_menu(MENU** menus, const char* name);
int16_t capture_args(const char* name);
// set_arg and get_arg are in valikko.h.
char* bracket_name(char* dest, int16_t size, const char* name, const char* suffix);
const char* one_char_text(char c);
