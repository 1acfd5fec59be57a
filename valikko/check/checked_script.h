// One script under check: its loaded records, the lines they came from, and
// the findings so far; and the lookups, made as the engine makes them.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "script/loader.h"
#include "script/script.h"

struct finding {
    long line;  // 0: about the whole file
    std::string text;
};

// What the loader dropped from a line that its items' findings tell as a
// cause: a '@' code in the comment that cut the line, or after its third '|'.
struct dropped_codes {
    bool command_in_comment = false;
    bool command_past_fields = false;
};

struct checked_script {
    MENU_TABLE table{};
    std::vector<long> section_lines;                      // each section's header line
    std::vector<std::array<long, MAX_ITEMS>> item_lines;  // each item's line
    std::unordered_map<long, dropped_codes> dropped;      // by line
    std::vector<finding> findings;

    checked_script() = default;
    ~checked_script() { release_script(table); }
    checked_script(const checked_script&) = delete;
    checked_script& operator=(const checked_script&) = delete;

    void note(long line, std::string text) { findings.push_back({line, std::move(text)}); }

    // The section a lookup of the name finds: the first whose name pattern
    // matches it. The name is taken as it is (one without references, which
    // is all a lookup can be made for here).
    const MENU* section_named(const char* name) const;
    long line_of(const MENU* section) const;
    // The section find_variable looks a variable's name up in: the first that
    // matches the bracketed name.
    const MENU* variable_section(const char* name) const;
    bool has_app_function(const char* name) const;
    // Whether the functions are the engine's own demo's, which the program
    // valikko checks against: an application's script is checked by its
    // own program.
    bool checks_demo_functions() const;

    // What the lookups reach. Every lookup above reaches the section it
    // finds; a lookup whose name holds values known only at run time is
    // kept as a pattern, '*' for each value.
    void look_up_unknown(const std::string& pattern) { unknown_lookups_.insert(pattern); }
    bool may_be_reached(const MENU* section) const;

   private:
    // Texts repeat the same names; each is matched against the sections once.
    mutable std::unordered_map<std::string, const MENU*> found_;
    mutable std::unordered_set<const MENU*> reached_;
    std::unordered_set<std::string> unknown_lookups_;
};

// Whether the section holds a variable's value, as find_variable asks it: a
// variable section whose first item has a value or a length.
bool holds_value(const MENU* section);

// The name or text as a finding shows it: the script's characters for the
// internal codes, in the terminal's characters, cut when long.
std::string shown(const char* text);
std::string shown(const std::string& text);
// The same, not cut: for a sentence that holds script text (a System line's
// words in the grammar reader's reasons).
std::string shown_whole(const std::string& text);

// The checks. A line as it is read (its characters and escapes), before the
// records are complete; then the sections, and the texts, keys and actions
// of their items; last, once every lookup of the items is known, the
// sections that a misspelt hook name keeps from being shown.
void check_line(checked_script& script, const script_line& line, bool item_line);
void check_sections(checked_script& script);
void check_items(checked_script& script);
void check_unreached_hooks(checked_script& script);
