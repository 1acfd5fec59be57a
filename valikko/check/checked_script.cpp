/*
 * Makes the engine's lookups on a loaded script without running it, and turns script text into
 * terminal text for findings. Name lookups, a variable's included once it is bracketed, go through
 * section_named, which caches the answer and marks the section as reached. Names known only at run
 * time are kept as patterns instead, so may_be_reached is complete only after the other lookups
 * have been made.
 */
#include "check/checked_script.h"

#include <cstring>

#include "console/cp437.h"
#include "interp/engine.h"
#include "interp/lookup.h"
#include "mjonot.h"
#include "script/codes.h"
#include "valikko.h"

namespace {

constexpr int NAME_BUFFER_SIZE = 80;  // as find_variable brackets a name
constexpr std::size_t LONGEST_SHOWN = 60;

}  // namespace

const MENU* checked_script::section_named(const char* name) const {
    if (!table.menus || !name) return nullptr;
    // A miss is cached too, as null, so a lookup made before the table is complete would hide a
    // section loaded later.
    const auto [at, fresh] = found_.try_emplace(name, nullptr);
    if (fresh) {
        for (int i = 0; i < table.count && !at->second; ++i)
            if (wildmat(name, table.menus[i]->name) == 0) at->second = table.menus[i];
        if (at->second) reached_.insert(at->second);
    }
    return at->second;
}

bool checked_script::may_be_reached(const MENU* section) const {
    if (reached_.count(section)) return true;
    // The roles are swapped against section_named: the section's name is the text here, so the
    // pattern [item*] reaches [item3].
    for (const std::string& pattern : unknown_lookups_)
        if (wildmat(section->name, pattern.c_str()) == 0) return true;
    return false;
}

long checked_script::line_of(const MENU* section) const {
    for (int i = 0; i < table.count; ++i)
        if (table.menus[i] == section) return section_lines[static_cast<std::size_t>(i)];
    return 0;
}

const MENU* checked_script::variable_section(const char* name) const {
    char bracketed[NAME_BUFFER_SIZE];
    bracket_name(bracketed, NAME_BUFFER_SIZE, name, nullptr);
    return section_named(bracketed);
}

bool checked_script::has_app_function(const char* name) const {
    if (!table.app_funcs) return false;
    // A row without a function counts as absent; a null name ends the table.
    for (const APP_FUNC* row = table.app_funcs; row->name; ++row)
        if (row->func && std::strcmp(row->name, name) == 0) return true;
    return false;
}

bool checked_script::checks_demo_functions() const {
    return !engine().settings.application;
}

bool holds_value(const MENU* section) {
    return section && section->count > 0 && type_in_set(variable_types, section->type) &&
           section->items[0].text != NO_TEXT;
}

namespace {

// In the script's characters, a line feed as \n: a finding is one line.
std::string one_line(const char* text) {
    std::string decoded;
    for (char c : decoded_text(text)) {
        if (c == '\n')
            decoded += "\\n";
        else
            decoded += c;
    }
    return decoded;
}

}  // namespace

std::string shown(const char* text) {
    std::string decoded = one_line(text);
    // Cut before the conversion, while a character is still one byte: 61 characters become 57 and
    // three dots, and none is split.
    if (decoded.size() > LONGEST_SHOWN) decoded = decoded.substr(0, LONGEST_SHOWN - 3) + "...";
    return cp437_to_terminal(decoded.c_str());
}

std::string shown_whole(const std::string& text) {
    return cp437_to_terminal(one_line(text.c_str()).c_str());
}

std::string shown(const std::string& text) {
    return shown(text.c_str());
}
