// Program entry and the menu run.
#include "entry.h"

#include "loader.h"
#include "valikko.h"

FILE* open_menu_file(const char*, const char*, const char*, char** base_name_out) {
    if (base_name_out) *base_name_out = nullptr;
    return nullptr;
}
int16_t call_app_function(const APP_FUNC*, const char*) {
    return 0;
}
const char* load_error_text(int16_t) {
    return "";
}
const char* load_error_name(int16_t) {
    return "";
}
void reset_engine() {}
int16_t run_menu_program(int, char**, const APP_FUNC*) {
    return 0;
}
int16_t run_menu_file(const char*, const APP_FUNC*) {
    return 0;
}
