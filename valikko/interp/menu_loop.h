// The menu loop, the section stack, showing sections and messages.
#pragma once

#include <cstddef>
#include <cstdint>

struct MENU;
struct MENU_RUN;
struct MENU_TABLE;

int16_t menu_loop(MENU_RUN* run);
int16_t push_menu(MENU_TABLE* table, MENU* section);
MENU* pop_menu(MENU_TABLE* table);
// key_out, when given, gets the key as it was matched (upper case).
int16_t choose_item(MENU* section, const char* extra_keys, int16_t* position_out,
                    char* key_out = nullptr);
int16_t show_section(MENU* section);
int16_t show_message(MENU* section);
// The name of the header section of item `item`, [Messageitem] in codes.
void header_name(char* name, std::size_t size, int16_t item);

// Shows a section found by a plain name ("[MenuBegin]": plain brackets
// become the bracket codes): NO_TEXT when one was found and displayed,
// null when none matched.
using display_func = int16_t (*)(MENU*);
const char* call_section(const char* name, display_func display);
const char* show_section_by_name(const char* name);

// Ends the menu loop when it next looks at the exit flag, with the number
// Exit gives (valikko.h's request_exit is this).
void request_menu_exit(int16_t code);
bool exit_requested();
// The number the exit was requested with; -1 while none is.
int16_t exit_code();
