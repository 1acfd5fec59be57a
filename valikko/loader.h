// The loaded menu script: records, internal codes, type sets, the loader.
#pragma once

#include <cstdint>

struct APP_FUNC;
struct MENU_RUN;

constexpr int MAX_MENUS = 300;
constexpr int MAX_ITEMS = 25;
constexpr int MENU_STACK_SIZE = 10;
constexpr int SCRIPT_LINE_SIZE = 300;  // a line keeps at most 299 characters

// Internal codes of the eight special script characters.
constexpr unsigned char CODE_COMMENT = 0xF8;     // '#'
constexpr unsigned char CODE_FIELD = 0xF9;       // '|'
constexpr unsigned char CODE_REF_OPEN = 0xFA;    // '('
constexpr unsigned char CODE_REF_CLOSE = 0xFB;   // ')'
constexpr unsigned char CODE_NAME_OPEN = 0xFC;   // '['
constexpr unsigned char CODE_NAME_CLOSE = 0xFD;  // ']'
constexpr unsigned char CODE_COMMAND = 0xFE;     // '@'
constexpr unsigned char CODE_SEPARATOR = 0xFF;   // ';'

// Script character / internal code pairs, ended by a zero pair.
struct CODE_PAIR {
    char character;
    unsigned char code;
};
extern const CODE_PAIR script_codes[];
// The script character of an internal code; any other byte as it is.
char script_character(char byte);
// Backslash escape letters and the characters they give, ended by a zero
// pair (character: the letter after the backslash; code: what is stored).
extern const CODE_PAIR escape_codes[];

// Section type codes, chosen by the character after the header's ']'.
constexpr int16_t SECTION_PLAIN = 0;        // nothing, or [Message..] with text
constexpr int16_t SECTION_HEADED = 1;       // '+'
constexpr int16_t SECTION_HEADED_TEXT = 2;  // a blank and text
constexpr int16_t SECTION_VARIABLE = 3;     // '='
constexpr int16_t SECTION_OTHER = 4;        // any other character
constexpr int16_t SECTION_TRIMMED = 5;      // '-'

// Type sets: lists of type codes ended by -1 (tested with type_in_set).
extern const int16_t header_types[];
extern const int16_t left_trim_types[];
extern const int16_t keep_trailing_types[];
extern const int16_t variable_types[];
extern const int16_t message_hook_types[];

// The one shared empty text of absent fields; compared by pointer, never
// written or freed.
extern char* const NO_TEXT;

struct MENU_ITEM {
    char* text;    // shown text; in a variable section the value buffer
    char* keys;    // keys that choose it; in a variable section the length
    char* action;  // what choosing it does
    int16_t size;  // capacity of text in a variable section, else 0
};

struct MENU {
    char* name;  // bracketed name in internal codes: a wildcard pattern
    int16_t choosable;
    int16_t count;
    int16_t type;
    MENU_ITEM items[MAX_ITEMS];
};

struct MENU_TABLE {
    MENU** menus;  // MAX_MENUS entries in load order, null after the last
    MENU* current;
    int16_t count;
    const APP_FUNC* app_funcs;
    int16_t depth;
    MENU* stack[MENU_STACK_SIZE];
};

// The one registry of the loaded script.
MENU_TABLE& menu_table();

// 0 success, 1 cannot open, 2 a 301st section, 3 out of memory.
int16_t load_menu_file(const char* file_name, MENU_RUN* run, const APP_FUNC* app_funcs);
void decode_script_line(char* line);
// Called with *cursor on a backslash; leaves it on the escape's last byte.
char decode_escape(char** cursor);
// The leading decimal number of a text (blanks and a sign allowed), as a
// 16-bit value.
int16_t leading_int16(const char* text);

// Frees everything loaded and empties the table (tests and fuzzing; the
// program itself keeps the script until it ends).
void release_menu_table();
