#include "interp/lookup.h"

#include <cstdlib>
#include <cstring>

#include "interp/budget.h"
#include "interp/engine.h"
#include "interp/expand.h"
#include "interp/scoped_text.h"
#include "mjonot.h"
#include "script/codes.h"
#include "script/loader.h"

namespace {

constexpr int NAME_BUFFER_SIZE = 80;

// What follows the first blank of a name is its argument list.
const char argument_separators[] = {static_cast<char>(CODE_SEPARATOR),
                                    static_cast<char>(CODE_NAME_CLOSE), 0};

// wildmat's own exact walk over the first two characters of the section's
// name (kept in its record), without the call or a look at the name: most
// names already differ from the text there.
bool may_match(const char* text, const MENU* section) {
    for (int k = 0; k < 2; ++k) {
        const char p = section->lead[k];
        if (p == '\0' || p == '*') return true;
        if (p == '?' ? text[k] == '\0' : text[k] != p) return false;
    }
    return true;
}

}  // namespace

MENU* find_menu(MENU** menus, const char* name) {
    if (!name || !menus) return nullptr;
    if (!lookup_allowed()) return nullptr;
    char* expanded = expand_text(name);
    if (!expanded) return nullptr;
    heap_text owner(expanded);
    const long text_length = static_cast<long>(std::strlen(expanded));
    // The comparisons are counted once, at the end: nothing in between
    // looks at the count.
    long cost = 0;
    for (int i = 0; i < MAX_MENUS && menus[i]; ++i) {
        const MENU* section = menus[i];
        cost += 1 + text_length * section->name_length / 256;
        if (may_match(expanded, section) && wildmat(expanded, section->name) == 0) {
            count_comparison(cost);
            capture_args(expanded);
            return decoded_section(menus[i]);
        }
    }
    count_comparison(cost);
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
        if (slot < ARG_SLOTS && set_argument(slot, piece) == 0) ++stored;
    }
    // The split ran over this function's own copy: leave the shared
    // tokenizer at the end of an empty text, so that a later continuation
    // reports the end instead of reading a dead stack frame.
    char* ended = engine().screen.tokenizer_end;
    ended[0] = 0;
    palanen(ended, " ", &left);
    return stored;
}

int16_t set_argument(int16_t n, const char* text) {
    if (!text) return 0;
    if (n < 0 || n >= ARG_SLOTS) return 1;
    kopioi_jono(engine().arg_slots[n], ARG_SIZE, text);
    return 0;
}

const char* get_argument(int16_t n) {
    if (n < 0 || n >= ARG_SLOTS) return NO_TEXT;
    return engine().arg_slots[n];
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
    char* text = engine().one_char_text;
    text[0] = c;
    text[1] = 0;
    return text;
}
