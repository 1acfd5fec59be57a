// Section lookup by wildcard name, call arguments and bracketed names.
#include "lookup.h"

#include <cstdlib>
#include <cstring>

#include "expand.h"
#include "loader.h"
#include "menu_loop.h"
#include "mjonot.h"
#include "scoped_text.h"
#include "valikko.h"

char arg_slots[ARG_SLOTS][ARG_SIZE];

namespace {

constexpr int NAME_BUFFER_SIZE = 80;

// Lookups made and section names compared since the last key read (see
// find_menu).
long lookups_since_key = 0;
long comparisons_since_key = 0;

// What follows the first blank of a name is its argument list.
const char argument_separators[] = {static_cast<char>(CODE_SEPARATOR),
                                    static_cast<char>(CODE_NAME_CLOSE), 0};

}  // namespace

MENU* find_menu(MENU** menus, const char* name) {
    if (!name || !menus) return nullptr;
    // Values that double themselves in sections that show themselves can ask
    // for lookups without end; past the budget nothing more is found until
    // the next key is read.
    if (lookups_since_key >= MAX_LOOKUPS_PER_KEY ||
        comparisons_since_key >= MAX_COMPARISONS_PER_KEY)
        return nullptr;
    ++lookups_since_key;
    char* expanded = expand_text(name);
    if (!expanded) return nullptr;
    heap_text owner(expanded);
    for (int i = 0; i < MAX_MENUS && menus[i]; ++i) {
        ++comparisons_since_key;
        if (wildmat(expanded, menus[i]->name) == 0) {
            capture_args(expanded);
            return menus[i];
        }
    }
    return nullptr;
}

int16_t capture_args(const char* name) {
    char copy[NAME_BUFFER_SIZE];
    kopioi_jono(copy, NAME_BUFFER_SIZE, name);
    int16_t left = 0;
    palanen(copy, " ", &left);
    int16_t stored = 0;
    for (int16_t slot = 0; left > 0; ++slot) {
        const char* piece = palanen(nullptr, argument_separators, &left);
        if (slot < ARG_SLOTS && set_arg(slot, piece) == 0) ++stored;
    }
    // The split ran over this function's own copy: leave the shared
    // tokenizer at the end of an empty text, so that a later continuation
    // reports the end instead of reading a dead stack frame.
    static char ended[1];
    ended[0] = 0;
    palanen(ended, " ", &left);
    return stored;
}

int16_t set_arg(int16_t n, const char* text) {
    if (!text) return 0;
    if (n < 0 || n >= ARG_SLOTS) return 1;
    kopioi_jono(arg_slots[n], ARG_SIZE, text);
    return 0;
}

const char* get_arg(int16_t n) {
    if (n < 0 || n >= ARG_SLOTS) return NO_TEXT;
    return arg_slots[n];
}

char* bracket_name(char* dest, int16_t size, const char* name, const char* suffix) {
    if (!dest || size < 1) return dest;
    if (!name) name = "";
    if (!same_code(name[0], CODE_NAME_OPEN))
        kopioi_jono(dest, size, one_char_text(static_cast<char>(CODE_NAME_OPEN)));
    else
        dest[0] = 0;
    liita_jono(dest, size, name);
    size_t length = std::strlen(dest);
    if (length > 0 && same_code(dest[length - 1], CODE_NAME_CLOSE)) dest[length - 1] = 0;
    if (suffix) liita_jono(dest, size, suffix);
    liita_jono(dest, size, one_char_text(static_cast<char>(CODE_NAME_CLOSE)));
    return dest;
}

const char* one_char_text(char c) {
    static char text[2];
    text[0] = c;
    text[1] = 0;
    return text;
}

const char* call_section(const char* name, display_func display) {
    if (!name) return nullptr;
    char copy[NAME_BUFFER_SIZE];
    kopioi_jono(copy, NAME_BUFFER_SIZE, name);
    size_t length = std::strlen(copy);
    if (length > 0 && copy[0] == '[') copy[0] = static_cast<char>(CODE_NAME_OPEN);
    if (length > 0 && copy[length - 1] == ']')
        copy[length - 1] = static_cast<char>(CODE_NAME_CLOSE);
    MENU* section = find_menu(menu_table().menus, copy);
    if (!section) return nullptr;
    if (display) display(section);
    return NO_TEXT;
}

const char* show_section_by_name(const char* name) {
    return call_section(name, show_section);
}

int16_t type_in_set(const int16_t* set, int16_t code) {
    if (!set) return 0;
    for (; *set != -1; ++set)
        if (*set == code) return 1;
    return 0;
}

int16_t same_code(int a, int b) {
    return (a & 0xFF) == (b & 0xFF) ? 1 : 0;
}

void reset_lookup_budget() {
    lookups_since_key = 0;
    comparisons_since_key = 0;
}

void reset_arg_slots() {
    std::memset(arg_slots, 0, sizeof arg_slots);
    reset_lookup_budget();
}
