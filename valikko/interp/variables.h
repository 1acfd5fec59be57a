// Variables: the value buffers of the first items of variable sections,
// found by a name with or without the bracket codes, references allowed.
// The engine's own; the application has the same through valikko.h's
// find_var, set_var, ... (api/variables.cpp).
#pragma once

#include <cstdint>

struct MENU_ITEM;

MENU_ITEM* find_variable(const char* name);
// 0 when set; 1 when there is no such variable.
int16_t set_variable(const char* name, const char* value);
// The value's buffer; null when there is no such variable.
char* get_variable(const char* name);
int16_t set_variable_int(const char* name, int16_t n);
int16_t get_variable_int(const char* name);
int16_t set_variable_real(const char* name, double x);
double get_variable_real(const char* name);

// The same in UTF-8 for the application (valikko.h's set_var_utf8 and
// utf8_var): name and value turned into code page 437 ('?' for what it
// lacks), and back, the script's own characters for the internal codes.
int16_t set_variable_utf8(const char* name, const char* value);
char* variable_utf8(const char* name, char* buffer, int16_t size);
