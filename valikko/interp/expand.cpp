#include "interp/expand.h"

#include <cstdlib>
#include <cstring>

#include "interp/engine.h"
#include "interp/lookup.h"
#include "interp/variables.h"
#include "mjonot.h"
#include "script/codes.h"
#include "script/number.h"

namespace {

constexpr int NAME_BUFFER_SIZE = 82;
constexpr int LONGEST_NAME = 78;

const char empty_text[] = "";

// A reference inside a variable name is expanded by a nested expansion
// (find_variable -> find_menu -> expand_text), and a value can bring such names
// back again and again. The nesting and the lookups of one outermost
// expansion are bounded; past a bound, references stand for nothing.
class expansion_scope {
   public:
    expansion_scope() {
        engine_state& state = engine();
        if (state.expansion_depth++ == 0) state.expansion_lookups_left = EXPAND_MAX_LOOKUPS;
    }
    ~expansion_scope() { --engine().expansion_depth; }
    expansion_scope(const expansion_scope&) = delete;
    expansion_scope& operator=(const expansion_scope&) = delete;
};

// One pass over the text: every reference replaced once. Null when no work
// buffer can be had.
char* expand_once(const char* text, int* substitutions) {
    char* out = static_cast<char*>(std::calloc(EXPAND_BUFFER_SIZE, 1));
    if (!out) return nullptr;
    int length = 0;
    const char* p = text;
    while (*p && length < EXPAND_BUFFER_SIZE - 1) {
        if (!same_code(*p, CODE_REF_OPEN)) {
            out[length++] = *p++;
            continue;
        }
        const char* close = find_closing(p, CODE_REF_CLOSE);
        if (!*close) break;  // unmatched: the rest of the text is dropped
        ++*substitutions;
        liita_jono(out, EXPAND_BUFFER_SIZE, resolve_reference(p + 1, close - 1));
        length = static_cast<int>(std::strlen(out));
        p = close + 1;
    }
    out[length] = 0;
    char* shrunk = static_cast<char*>(std::realloc(out, static_cast<size_t>(length) + 1));
    return shrunk ? shrunk : out;
}

// The value of the variable named by a reference body of at most 78
// characters; the empty text when there is none or a bound is reached.
const char* variable_value(const char* first, long length) {
    engine_state& state = engine();
    if (state.expansion_depth > EXPAND_MAX_DEPTH || state.expansion_lookups_left <= 0)
        return empty_text;
    --state.expansion_lookups_left;
    char name[NAME_BUFFER_SIZE];
    std::memcpy(name, first, static_cast<size_t>(length));
    name[length] = 0;
    const char* value = get_variable(name);
    return value ? value : empty_text;
}

}  // namespace

char* expand_text(const char* text) {
    // Most section names and texts hold no reference: a plain copy saves the
    // work buffer of a pass (longer texts still go through one, which cuts
    // them to the buffer).
    if (text && !std::strchr(text, static_cast<char>(CODE_REF_OPEN)) &&
        std::strlen(text) < static_cast<size_t>(EXPAND_BUFFER_SIZE))
        return tee_jono(text);
    char* current = tee_jono(text);
    if (!current) return nullptr;
    expansion_scope scope;
    for (int pass = 0; pass < EXPAND_MAX_PASSES; ++pass) {
        int substitutions = 0;
        char* next = expand_once(current, &substitutions);
        if (!next) return current;
        std::free(current);
        current = next;
        if (substitutions == 0) break;
    }
    return current;
}

const char* resolve_reference(const char* first, const char* last) {
    long length = last - first + 1;
    if (length <= 0) return empty_text;
    // The closing code that follows the body ends the number.
    if (is_digit(*first)) return get_argument(leading_int16(first));
    if (*first == '%') return get_argument(leading_int16(first + 1));
    if (length > LONGEST_NAME) return empty_text;
    if (engine().expansion_depth == 0) {
        // Called on its own, not from an expansion: a budget of its own.
        expansion_scope scope;
        return variable_value(first, length);
    }
    return variable_value(first, length);
}
