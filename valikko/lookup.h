// Section lookup by wildcard name, call arguments, bracketed names.
#pragma once

#include <cstdint>

struct MENU;

constexpr int ARG_SLOTS = 10;
constexpr int ARG_SIZE = 50;  // at most 49 characters

// The call arguments 0-9, shared by every lookup; written only through
// set_arg.
extern char arg_slots[ARG_SLOTS][ARG_SIZE];

MENU* find_menu(MENU** menus, const char* name);
int16_t capture_args(const char* name);
// set_arg and get_arg are in valikko.h.
char* bracket_name(char* dest, int16_t size, const char* name, const char* suffix);
const char* one_char_text(char c);

using display_func = int16_t (*)(MENU*);
// NO_TEXT when a section was found and displayed, null when none matched.
const char* call_section(const char* name, display_func display);
const char* show_section_by_name(const char* name);

int16_t type_in_set(const int16_t* set, int16_t code);
int16_t same_code(int a, int b);

void reset_arg_slots();

// Between two key reads at most this many lookups are made and section names
// compared (a generous multiple of what the largest ordinary menu needs);
// read_key() starts a new budget.
constexpr long MAX_LOOKUPS_PER_KEY = 50000;
constexpr long MAX_COMPARISONS_PER_KEY = 1000000;
void reset_lookup_budget();
