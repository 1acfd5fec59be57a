// Sections as a whole: their names, which of them a lookup can reach, the
// start section, header sections and variables.
#include <cstring>
#include <string>

#include "check/checked_script.h"
#include "interp/menu_loop.h"
#include "mjonot.h"
#include "script/codes.h"
#include "script/number.h"

namespace {

// Whether every name the later pattern matches is matched by the earlier
// one, which the first-match lookup then always finds instead. Matching the
// later pattern as a text decides it, unless the earlier one's '?' would
// take a '*' of the later one for a single character: then it is left open.
bool answers_first(const char* earlier, const char* later) {
    if (std::strchr(later, '*') && std::strchr(earlier, '?')) return false;
    return wildmat(later, earlier) == 0;
}

void check_name(checked_script& script, int index) {
    const MENU& section = *script.table.menus[index];
    const long line = script.section_lines[static_cast<std::size_t>(index)];
    const std::size_t length = std::strlen(section.name);
    if (length == 0 || !same_code(section.name[length - 1], CODE_NAME_CLOSE))
        script.note(line, "section header " + shown(section.name) + " has no closing ]");
    for (int j = 0; j < index; ++j) {
        const MENU& earlier = *script.table.menus[j];
        if (!answers_first(earlier.name, section.name)) continue;
        script.note(line, "section " + shown(section.name) +
                              " is never found: " + shown(earlier.name) + " on line " +
                              std::to_string(script.section_lines[static_cast<std::size_t>(j)]) +
                              " answers first");
        return;
    }
}

void check_header_of_itself(checked_script& script, const MENU& section) {
    if (!type_in_set(header_types, section.type)) return;
    for (int16_t item = 0; item < section.count; ++item) {
        char name[40];
        header_name(name, sizeof name, item);
        if (script.section_named(name) != &section) continue;
        script.note(script.line_of(&section),
                    "header section " + shown(section.name) + " is its own header (item " +
                        std::to_string(item) + "): it is shown inside itself once");
        return;
    }
}

bool item_is_empty(const MENU_ITEM& item) {
    return item.text == NO_TEXT && item.keys == NO_TEXT && item.action == NO_TEXT;
}

void check_variable(checked_script& script, int index) {
    const MENU& section = *script.table.menus[index];
    if (!type_in_set(variable_types, section.type)) return;
    const auto& lines = script.item_lines[static_cast<std::size_t>(index)];
    const MENU_ITEM& value = section.items[0];
    if (!holds_value(&section))
        script.note(script.line_of(&section), "variable " + shown(section.name) +
                                                  " has no value and no length: it holds nothing");
    if (section.count > 0 &&
        leading_int_within(value.keys, -1, MAX_VALUE_LENGTH + 1) > MAX_VALUE_LENGTH)
        script.note(lines[0], "the length of " + shown(section.name) + " is above " +
                                  std::to_string(MAX_VALUE_LENGTH) + ": it holds " +
                                  std::to_string(MAX_VALUE_LENGTH) + " characters at most");
    for (int k = 1; k < section.count; ++k) {
        if (item_is_empty(section.items[k])) continue;
        script.note(lines[static_cast<std::size_t>(k)],
                    "only the first line of variable " + shown(section.name) +
                        " is its value: this one is never used");
        return;
    }
}

void check_start(checked_script& script) {
    const MENU* start = script.section_named(START_NAME);
    if (!start) {
        script.note(0, "no start section: no section name matches []");
        return;
    }
    if (start->choosable == 0)
        script.note(script.line_of(start),
                    "the start section " + shown(start->name) +
                        " has no item to choose: it is shown once and the run ends");
}

}  // namespace

void check_sections(checked_script& script) {
    for (int i = 0; i < script.table.count; ++i) {
        check_name(script, i);
        check_header_of_itself(script, *script.table.menus[i]);
        check_variable(script, i);
    }
    check_start(script);
}
