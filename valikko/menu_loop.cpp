// The menu loop, the section stack, showing sections and messages.
#include "menu_loop.h"

#include "entry.h"
#include "loader.h"
#include "valikko.h"

int16_t menu_loop(MENU_RUN*) { return 0; }
int16_t push_menu(MENU_TABLE*, MENU*) { return 0; }
MENU* pop_menu(MENU_TABLE*) { return nullptr; }
// The int16_t behind the last pointer is left unwritten, so a caller that reads it after the call
// has to give it a value first; -1 is no position in a list.
int16_t choose_item(MENU*, const char*, int16_t*) { return -1; }
int16_t show_section(MENU*) { return 0; }
int16_t show_message(MENU*) { return 0; }
int16_t request_exit(int16_t) { return 0; }
bool exit_requested() { return false; }
int16_t exit_code() { return -1; }
display_scope::display_scope() : allowed_(true) {}
display_scope::~display_scope() {}
void reset_display_budget() {}
void reset_menu_loop() {}
