// Section lookup and call arguments.
#include "lookup.h"

#include "loader.h"
#include "valikko.h"

MENU* find_menu(MENU**, const char*) {
    return nullptr;
}
int16_t capture_args(const char*) {
    return 0;
}
int16_t set_arg(int16_t, const char*) {
    return 1;
}
const char* get_arg(int16_t) {
    return NO_TEXT;
}
char* bracket_name(char* dest, int16_t, const char*, const char*) {
    return dest;
}
const char* one_char_text(char) {
    return "";
}
const char* call_section(const char*, display_func) {
    return nullptr;
}
const char* show_section_by_name(const char*) {
    return nullptr;
}
int16_t type_in_set(const int16_t*, int16_t) {
    return 0;
}
int16_t same_code(int a, int b) {
    return (a & 0xFF) == (b & 0xFF);
}
void reset_arg_slots() {}
