// Variables: values kept in the first item of variable sections.
#include "variables.h"

MENU_ITEM* find_var(const char*) {
    return nullptr;
}
int16_t set_var(const char*, const char*) {
    return 1;
}
char* get_var(const char*) {
    return nullptr;
}
int16_t set_var_int(const char*, int16_t) {
    return 1;
}
int16_t get_var_int(const char*) {
    return 0;
}
int16_t set_var_real(const char*, double) {
    return 1;
}
double get_var_real(const char*) {
    return 0.0;
}
