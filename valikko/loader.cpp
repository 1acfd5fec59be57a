// The script loader and its records.
#include "loader.h"

const CODE_PAIR script_codes[] = {{0, 0}};
const int16_t header_types[] = {1, 2, -1};
const int16_t left_trim_types[] = {2, 5, -1};
const int16_t keep_trailing_types[] = {3, -1};
const int16_t variable_types[] = {3, -1};
const int16_t message_hook_types[] = {0, 1, 2, -1};

static char no_text_byte = 0;
char* const NO_TEXT = &no_text_byte;

MENU_TABLE& menu_table() {
    static MENU_TABLE table{};
    return table;
}
int16_t load_menu_file(const char*, MENU_RUN*, const APP_FUNC*) {
    return 1;
}
void decode_script_line(char*) {}
char decode_escape(char** cursor) {
    return **cursor;
}
void release_menu_table() {}
