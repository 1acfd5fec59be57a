// The application's variables and call arguments (valikko.h), on the
// engine's own functions of the same jobs.
#include "interp/variables.h"

#include "interp/lookup.h"
#include "valikko.h"

// Null when the first matching section is no variable, even if a later one of that name is.
MENU_ITEM* find_var(const char* name) {
    return find_variable(name);
}

// A value too long is cut and still gives 0; 1 means no such variable.
int16_t set_var(const char* name, const char* value) {
    return set_variable(name, value);
}

char* get_var(const char* name) {
    return get_variable(name);
}

int16_t set_var_int(const char* name, int16_t n) {
    return set_variable_int(name, n);
}

int16_t get_var_int(const char* name) {
    return get_variable_int(name);
}

int16_t set_var_real(const char* name, double x) {
    return set_variable_real(name, x);
}

double get_var_real(const char* name) {
    return get_variable_real(name);
}

int16_t set_arg(int16_t n, const char* text) {
    return set_argument(n, text);
}

const char* get_arg(int16_t n) {
    return get_argument(n);
}

int16_t set_var_utf8(const char* name, const char* value) {
    return set_variable_utf8(name, value);
}

// size includes the terminator; null comes back, with the buffer untouched, for no variable or a
// size below 1.
char* utf8_var(const char* name, char* buffer, int16_t size) {
    return variable_utf8(name, buffer, size);
}
