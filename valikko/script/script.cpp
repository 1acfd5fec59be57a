/*
 * Defines the type sets and the shared empty text, with a membership test that walks a set to its
 * closing -1.
 */
#include "script/script.h"

const int16_t header_types[] = {SECTION_HEADED, SECTION_HEADED_TEXT, -1};
const int16_t left_trim_types[] = {SECTION_HEADED_TEXT, SECTION_TRIMMED, -1};
const int16_t keep_trailing_types[] = {SECTION_VARIABLE, -1};
const int16_t variable_types[] = {SECTION_VARIABLE, -1};
const int16_t message_hook_types[] = {SECTION_PLAIN, SECTION_HEADED, SECTION_HEADED_TEXT, -1};

static char no_text_storage[1] = {0};
char* const NO_TEXT = no_text_storage;

// A null set has no members, and -1 itself is never found.
int16_t type_in_set(const int16_t* set, int16_t code) {
    if (!set) return 0;
    for (; *set != -1; ++set)
        if (*set == code) return 1;
    return 0;
}
