// Sections as a whole: their names, which of them a lookup can reach, the
// start section, header sections and variables.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

// --- Misspelt hooks ---------------------------------------------------------

// The sections the engine shows by their names, without the brackets: the
// hooks of the menu loop and of messages; the header sections are
// HEADER_PREFIX and an item's number.
const char* const HOOK_NAMES[] = {"MenuBegin", "MenuEnd", "MenuExit", "MessageEnd", "MessageExit"};
const char HEADER_PREFIX[] = "Message";
constexpr std::size_t MOST_LETTERS_OFF = 2;

// How many letters must be inserted, dropped or changed to make one text
// the other.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string bracketed(const std::string& name) {
    return std::string(1, static_cast<char>(CODE_NAME_OPEN)) + name +
           static_cast<char>(CODE_NAME_CLOSE);
}

// The section name between its brackets; none for a name that is a pattern
// or has no closing bracket.
std::optional<std::string> plain_name(const MENU& section) {
    const std::string name = section.name;
    if (name.size() < 2 || !same_code(name.back(), CODE_NAME_CLOSE)) return std::nullopt;
    if (name.find_first_of("*?") != std::string::npos) return std::nullopt;
    return name.substr(1, name.size() - 2);
}

struct near_hook {
    std::string hook;  // bracketed
    std::size_t letters;
};

// The hook a name is nearest, one or two letters from it. A header
// section's number is the item's: only the word before it is compared. The
// start section's name is empty: a name of a character or two that are no
// letters or digits ("[ ]", "[-]") is taken for it.
std::optional<near_hook> hook_near(const std::string& name) {
    std::optional<near_hook> nearest;
    for (const char* hook : HOOK_NAMES) {
        const std::size_t d = edit_distance(name, hook);
        if (d >= 1 && d <= MOST_LETTERS_OFF && (!nearest || d < nearest->letters))
            nearest = near_hook{bracketed(hook), d};
    }
    if (nearest) return nearest;
    const std::size_t digits = name.size() - name.find_last_not_of("0123456789") - 1;
    if (digits > 0 && digits < name.size()) {
        const std::string word = name.substr(0, name.size() - digits);
        const std::size_t d = edit_distance(word, HEADER_PREFIX);
        if (d >= 1 && d <= MOST_LETTERS_OFF)
            return near_hook{bracketed(HEADER_PREFIX + name.substr(word.size())), d};
    }
    const bool no_letters = std::none_of(name.begin(), name.end(), [](char c) {
        return is_digit(static_cast<unsigned char>(c)) || isoksi(c) != c || pieneksi(c) != c;
    });
    if (!name.empty() && name.size() <= MOST_LETTERS_OFF && no_letters)
        return near_hook{START_NAME, name.size()};
    return std::nullopt;
}

// The engine looks the hooks up by itself, and the header of every item.
void look_up_hooks(const checked_script& script) {
    for (const char* hook : HOOK_NAMES) script.section_named(bracketed(hook).c_str());
    for (int16_t item = 0; item < MAX_ITEMS; ++item) {
        char name[40];
        header_name(name, sizeof name, item);
        script.section_named(name);
    }
    script.section_named(START_NAME);
}

// Whether a variable's value names the section: shown, the value's
// commands run.
bool named_in_a_value(const checked_script& script, const std::string& name) {
    for (int i = 0; i < script.table.count; ++i) {
        const MENU& section = *script.table.menus[i];
        if (holds_value(&section) && std::strstr(section.items[0].text, name.c_str())) return true;
    }
    return false;
}

}  // namespace

void check_unreached_hooks(checked_script& script) {
    look_up_hooks(script);
    for (int i = 0; i < script.table.count; ++i) {
        const MENU& section = *script.table.menus[i];
        const std::optional<std::string> name = plain_name(section);
        if (!name) continue;
        const std::optional<near_hook> near = hook_near(*name);
        if (!near || script.may_be_reached(&section) || named_in_a_value(script, *name)) continue;
        script.note(script.section_lines[static_cast<std::size_t>(i)],
                    "section " + shown(section.name) +
                        " is never shown: nothing in the script names it, and its name is " +
                        (near->letters == 1 ? "one letter" : "two letters") + " from " +
                        (near->hook == START_NAME ? "the start section's " : "the hook ") +
                        shown(near->hook) + " (unless the application shows it)");
    }
}

void check_sections(checked_script& script) {
    for (int i = 0; i < script.table.count; ++i) {
        check_name(script, i);
        check_header_of_itself(script, *script.table.menus[i]);
        check_variable(script, i);
    }
    check_start(script);
}
