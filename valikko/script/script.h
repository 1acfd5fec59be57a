// The loaded menu script: its records, section types and type sets.
#pragma once

#include <cstdint>

struct APP_FUNC;

constexpr int MAX_MENUS = 300;
constexpr int MAX_ITEMS = 25;
constexpr int MENU_STACK_SIZE = 10;
constexpr int SCRIPT_LINE_SIZE = 300;  // a line keeps at most 299 characters
// A value buffer's capacity is a 16-bit size, so the longest declarable value
// is one byte shorter than the largest size; longer lengths are held here.
constexpr int16_t MAX_VALUE_LENGTH = INT16_MAX - 1;

// Section type codes, chosen by the character after the header's ']'.
constexpr int16_t SECTION_PLAIN = 0;        // nothing, or [Message..] with text
constexpr int16_t SECTION_HEADED = 1;       // '+'
constexpr int16_t SECTION_HEADED_TEXT = 2;  // a blank and text
constexpr int16_t SECTION_VARIABLE = 3;     // '='
constexpr int16_t SECTION_OTHER = 4;        // any other character
constexpr int16_t SECTION_TRIMMED = 5;      // '-'

// Type sets: lists of type codes ended by -1.
extern const int16_t header_types[];
extern const int16_t left_trim_types[];
extern const int16_t keep_trailing_types[];
extern const int16_t variable_types[];
extern const int16_t message_hook_types[];
// 1 if code is a member of the set, else 0.
int16_t type_in_set(const int16_t* set, int16_t code);

// The one shared empty text of absent fields; compared by pointer, never
// written or freed.
extern char* const NO_TEXT;

struct MENU_ITEM {
    char* text;    // shown text; in a variable section the value buffer
    char* keys;    // keys that choose it; in a variable section the length
    char* action;  // what choosing it does
    int16_t size;  // capacity of text in a variable section, else 0
};

struct text_block;

struct MENU {
    char* name;  // bracketed name in internal codes: a wildcard pattern
    int16_t choosable;
    int16_t count;
    int16_t type;
    int16_t name_length;  // of name, which every lookup compares with
    char lead[2];         // the first two characters of name (0 past its end)
    MENU_ITEM* items;     // MAX_ITEMS entries, the first count of them loaded
    // A section loaded but not yet used: its item lines are taken up when a
    // lookup first finds it (decoded_section); null once they are.
    text_block* undecoded;
    int16_t first_line;  // its first item line in the text's list of them
    int16_t lines;       // how many of those lines it keeps
};

struct MENU_TABLE {
    MENU** menus;  // MAX_MENUS entries in load order, null after the last
    MENU* current;
    int16_t count;
    const APP_FUNC* app_funcs;
    int16_t depth;
    MENU* stack[MENU_STACK_SIZE];
    // The blocks the loaded names and fields are copied into.
    text_block* texts;
};
