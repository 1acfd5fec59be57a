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
