// The items of the sections: their keys, their actions, and the commands and
// references in their texts and actions, judged by the command table and
// the lookups the engine makes when it runs them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "check/checked_script.h"
#include "interp/commands.h"
#include "interp/editor.h"
#include "interp/engine.h"
#include "interp/expand.h"
#include "interp/lookup.h"
#include "interp/system_command.h"
#include "mjonot.h"
#include "script/codes.h"
#include "script/number.h"
#include "shell/command_rules.h"

namespace {

constexpr int NAME_BUFFER_SIZE = 80;  // as the engine copies looked-up names
// What stands in a command for the value of a reference: unknown here.
constexpr char UNKNOWN = '\x01';

bool is_unknown(const std::string& text) {
    return text.find(UNKNOWN) != std::string::npos;
}

std::string quoted(const std::string& text) {
    return "\"" + shown(text) + "\"";
}

// One item and where it stands.
struct item_place {
    checked_script& script;
    long line;
};

// Told with a missing application function when the script is checked
// against the demo's functions, as valikko --check does.
std::string own_program_hint(const checked_script& script) {
    if (!script.checks_demo_functions()) return std::string();
    return " (an application's own program checks against its own functions: APP --check FILE)";
}

// The text as it runs after its expansion: each reference is a value not
// known here, and an opening code without its partner drops the rest, as
// expansion drops it.
std::string as_expanded(const std::string& text) {
    std::string out;
    for (const char* p = text.c_str(); *p;) {
        if (!same_code(*p, CODE_REF_OPEN)) {
            out += *p++;
            continue;
        }
        const char* close = find_closing(p, CODE_REF_CLOSE);
        if (!*close) break;
        out += UNKNOWN;
        p = close + 1;
    }
    return out;
}

// A lookup of a name that holds values: any section the name matches with
// '*' for each value may be the one it finds.
void look_up_with_values(const item_place& at, std::string name) {
    std::replace(name.begin(), name.end(), UNKNOWN, '*');
    at.script.look_up_unknown(name);
}

// The first section a lookup finds, with the engine's reasons for finding
// none made into a finding: `what` names the lookup.
void check_section_lookup(const item_place& at, const std::string& name, const std::string& what) {
    if (is_unknown(name)) {
        look_up_with_values(at, name);
        return;
    }
    if (!at.script.section_named(name.c_str())) at.script.note(at.line, "no section for " + what);
}

void check_variable_name(const item_place& at, const std::string& name, const std::string& what) {
    if (is_unknown(name)) {
        char bracketed[NAME_BUFFER_SIZE];
        bracket_name(bracketed, NAME_BUFFER_SIZE, name.c_str(), nullptr);
        look_up_with_values(at, bracketed);
        return;
    }
    const MENU* first = at.script.variable_section(name.c_str());
    if (holds_value(first)) return;
    std::string text = "no variable " + shown(name) + " for " + what;
    if (first)
        text += ": " + shown(first->name) + " on line " + std::to_string(at.script.line_of(first)) +
                " answers first and holds no value";
    at.script.note(at.line, text);
}

// A reference to a call argument: (3), (%3).
bool is_argument(const std::string& body) {
    return is_digit(static_cast<unsigned char>(body[0])) || body[0] == '%';
}

// The references of a text that expansion replaces: each must be closed,
// and a variable's name must name one. Names built from references, and
// call arguments, are only known at run time.
void check_references(const item_place& at, const char* text) {
    for (const char* p = text; *p; ++p) {
        if (same_code(*p, CODE_REF_CLOSE)) {
            at.script.note(at.line, "a ) without its ( in " + shown(text));
            return;
        }
        if (!same_code(*p, CODE_REF_OPEN)) continue;
        const char* close = find_closing(p, CODE_REF_CLOSE);
        if (!*close) {
            at.script.note(at.line,
                           "a ( without its ) in " + shown(text) + ": the rest is dropped");
            return;
        }
        const std::string body(p + 1, close);
        if (!body.empty() && !is_argument(body))
            check_variable_name(at, as_expanded(body), "the reference (" + shown(body) + ")");
        p = close;
    }
}

// The operand of a command that starts `offset` characters in (its row's
// operand offset), to its end or to the first ';' code found from `from` on.
std::string operand(const std::string& command, std::size_t offset) {
    return offset < command.size() ? command.substr(offset) : std::string();
}
std::size_t separator_after(const std::string& command, std::size_t from) {
    return command.find(static_cast<char>(CODE_SEPARATOR), from);
}
std::string between(const std::string& command, std::size_t offset, std::size_t end) {
    if (offset >= command.size()) return std::string();
    return command.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
}

// The literal text of a System command line: its references are values.
std::size_t literal_length(const std::string& line) {
    std::size_t length = 0;
    for (char c : line)
        if (c != UNKNOWN) ++length;
    return length;
}

// Why the run refuses a System line, as a finding: the construct or the
// reference, and where in the line it stands.
std::string refusal_finding(const shell_line& line) {
    const shell_analysis& a = line.analysis;
    const std::string reference =
        a.reference < line.references.size() ? shown(line.references[a.reference]) : "(?)";
    const std::string where = " (at character " + std::to_string(line_column(line, a.at)) + ")";
    // The reader's reasons may quote the line's words.
    const std::string what = shown_whole(a.what);
    switch (a.cause) {
        case refusal_cause::construct:
            return "System line never runs: a line with a value may not hold " + what + where;
        case refusal_cause::place:
            return "System line never runs: the reference " + reference + " stands " + what + where;
        case refusal_cause::name_position:
            return "System line never runs: a value as a variable name: the reference " +
                   reference + " stands " + what + where;
        case refusal_cause::second_shell:
            return "System line never runs: the reference " + reference + " stands " + what +
                   where + "; hand it over as an argument: sh -c '... \"$1\"' sh " + reference;
        case refusal_cause::none:
            break;
    }
    return std::string();
}

// The longest the values of a text's references can be: a variable's
// capacity. A value of anything else (an argument, a name built from a
// value) is not known here and counts as empty.
std::size_t longest_values(const checked_script& script, const std::string& text) {
    std::size_t length = 0;
    for (const char* p = text.c_str(); *p; ++p) {
        if (!same_code(*p, CODE_REF_OPEN)) continue;
        const char* close = find_closing(p, CODE_REF_CLOSE);
        if (!*close) break;
        const std::string body(p + 1, close);
        const bool built = body.find(static_cast<char>(CODE_REF_OPEN)) != std::string::npos;
        if (!body.empty() && !is_argument(body) && !built) {
            const MENU* variable = script.variable_section(body.c_str());
            if (holds_value(variable))
                length += static_cast<std::size_t>(variable->items[0].size - 1);
        }
        p = close;
    }
    return length;
}

// Programs that run other programs, which the user of a menu shell could
// reach through them, and the forms that keep them from it.
struct program_that_runs {
    const char* name;              // the base name; with prefix, any name that starts with it
    bool prefix;
    const char* const* safe_when;  // an option among the words makes it safe (null-ended)
    const char* runs;              // what it can start
    const char* instead;           // the safer form
};

const char* const NO_SAFE_FORM[] = {nullptr};
const char* const VIM_SAFE[] = {"-Z", nullptr};
const char* const NANO_SAFE[] = {"-R", "--restricted", nullptr};
const char* const GAWK_SAFE[] = {"-S", "--sandbox", nullptr};

constexpr const char SHELL_RUNS[] = "is a shell";
constexpr const char SHELL_INSTEAD[] = "the commands themselves in the System line";
constexpr const char VIM_RUNS[] = "can start a shell (:!sh, :sh)";
constexpr const char VIM_INSTEAD[] = "rvim or vim -Z";
constexpr const char AWK_RUNS[] = "runs commands from its program (system(), print | \"...\")";
constexpr const char SCRIPT_RUNS[] = "runs any code, and a shell from its prompt";
constexpr const char SCRIPT_INSTEAD[] =
    "a script file that only the administrator can write and that runs nothing it reads";

const program_that_runs PROGRAMS_THAT_RUN[] = {
    {"vi", false, VIM_SAFE, VIM_RUNS, VIM_INSTEAD},
    {"vim", false, VIM_SAFE, VIM_RUNS, VIM_INSTEAD},
    {"view", false, VIM_SAFE, VIM_RUNS, VIM_INSTEAD},
    {"ex", false, VIM_SAFE, VIM_RUNS, VIM_INSTEAD},
    {"nano", false, NANO_SAFE, "can start other programs (^T, ^R ^X)", "rnano or nano -R"},
    {"more", false, NO_SAFE_FORM, "can start a shell (!sh) and an editor (v)",
     "less, which the menu shell's LESSSECURE=1 keeps from both"},
    {"awk", false, NO_SAFE_FORM, AWK_RUNS, "gawk --sandbox"},
    {"mawk", false, NO_SAFE_FORM, AWK_RUNS, "gawk --sandbox"},
    {"nawk", false, NO_SAFE_FORM, AWK_RUNS, "gawk --sandbox"},
    {"gawk", false, GAWK_SAFE, AWK_RUNS, "gawk --sandbox"},
    {"find", false, NO_SAFE_FORM, "runs the program after -exec, -execdir, -ok or -okdir",
     "find ... -print, and the program named in the line itself"},
    {"env", false, NO_SAFE_FORM, "runs the program named after it",
     "the assignments before the program itself: NAME=value program"},
    {"xargs", false, NO_SAFE_FORM, "runs a program with the words it reads",
     "a loop in the line: while read -r f; do program -- \"$f\"; done"},
    {"sh", false, NO_SAFE_FORM, SHELL_RUNS, SHELL_INSTEAD},
    {"bash", false, NO_SAFE_FORM, SHELL_RUNS, SHELL_INSTEAD},
    {"dash", false, NO_SAFE_FORM, SHELL_RUNS, SHELL_INSTEAD},
    {"zsh", false, NO_SAFE_FORM, SHELL_RUNS, SHELL_INSTEAD},
    {"ksh", false, NO_SAFE_FORM, SHELL_RUNS, SHELL_INSTEAD},
    {"ssh", false, NO_SAFE_FORM, "can open a shell on the other host",
     "ssh -T HOST with a forced command on that host (ForceCommand)"},
    {"python", true, NO_SAFE_FORM, SCRIPT_RUNS, SCRIPT_INSTEAD},
    {"perl", false, NO_SAFE_FORM, SCRIPT_RUNS, SCRIPT_INSTEAD},
};

std::string program_base_name(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

bool holds_option(const shell_words& words, const char* const* options) {
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (!words[i].literal()) continue;
        if (words[i].text == "--") return false;
        for (const char* const* option = options; *option; ++option)
            if (words[i].text == *option) return true;
    }
    return false;
}

// find runs a program only with one of its actions.
bool runs_a_program(const program_that_runs& row, const shell_words& words) {
    if (std::strcmp(row.name, "find") != 0) return true;
    for (const shell_word& w : words)
        if (w.literal() && (w.text == "-exec" || w.text == "-execdir" || w.text == "-ok" ||
                            w.text == "-okdir"))
            return true;
    return false;
}

const program_that_runs* program_row(const std::string& name) {
    for (const program_that_runs& row : PROGRAMS_THAT_RUN) {
        const bool named = row.prefix ? name.rfind(row.name, 0) == 0 : name == row.name;
        if (named) return &row;
    }
    return nullptr;
}

// For a menu shell: the programs the line starts that can start others.
void check_programs_that_run(const item_place& at, const shell_line& judged) {
    for (const shell_words& command : commands_of_line(judged.text)) {
        const std::string name = program_base_name(command[0].text);
        const program_that_runs* row = program_row(name);
        if (!row || holds_option(command, row->safe_when) || !runs_a_program(*row, command))
            continue;
        at.script.note(at.line, "System line starts " + shown(name) + ", which " + row->runs +
                                    ": in a menu shell use " + row->instead);
    }
}

void check_system(const item_place& at, const std::string& written) {
    const std::string line = operand(as_expanded(written), operand_offset(cmd_system));
    const std::size_t length = literal_length(line);
    const std::string limit = std::to_string(MAX_SHELL_LINE);
    if (length > MAX_SHELL_LINE) {
        at.script.note(at.line, "System line of " + std::to_string(length) +
                                    " characters without its values: over " + limit +
                                    ", it never runs");
        return;
    }
    const shell_line judged = judge_system_command(written.c_str());
    if (judged.refusal == shell_refusal::unsafe_place) {
        at.script.note(at.line, refusal_finding(judged));
        return;
    }
    if (engine().settings.restricted) check_programs_that_run(at, judged);
    const std::size_t longest = length + longest_values(at.script, written);
    if (longest > MAX_SHELL_LINE)
        at.script.note(at.line, "System line of " + std::to_string(length) +
                                    " characters without its values comes to " +
                                    std::to_string(longest) +
                                    " with values as long as their variables hold: over " + limit +
                                    ", it does not run then");
}

void check_format(const item_place& at, const std::string& command, const std::string& what) {
    const std::size_t name = operand_offset(cmd_format);
    // The variable's name has at least one character.
    const std::size_t separator = separator_after(command, name + 1);
    if (separator == std::string::npos) {
        at.script.note(at.line, what + " writes nothing: no ; after the variable");
        return;
    }
    const std::string format = command.substr(separator + 1);
    const char type = command[FORMAT_TYPE_AT];
    if (type != UNKNOWN && !is_unknown(format) && !format_fits(format.c_str(), type))
        at.script.note(at.line, what + " writes nothing: the format does not fit the type " +
                                    shown(std::string(1, type)));
    check_variable_name(at, between(command, name, separator), what);
}

void check_push(const item_place& at, const std::string& command, const std::string& what) {
    const std::string name = operand(command, operand_offset(cmd_push));
    if (is_unknown(name)) {
        look_up_with_values(at, name);
        return;
    }
    const MENU* section = at.script.section_named(name.c_str());
    if (!section) {
        at.script.note(at.line, "no section for " + what);
    } else if (section->choosable == 0) {
        at.script.note(at.line, what + ": " + shown(section->name) +
                                    " has no item to choose, so the run ends there");
    }
}

// Mpop with a name pops until a section of exactly that name comes off.
void check_pop(const item_place& at, const std::string& command, const std::string& what) {
    const std::string name = operand(command, operand_offset(cmd_pop));
    if (is_unknown(name) || (!name.empty() && name[0] == '-')) return;
    for (int i = 0; i < at.script.table.count; ++i)
        if (name == at.script.table.menus[i]->name) return;
    at.script.note(at.line, what + ": no section is named exactly " + shown(name) +
                                ", so every section is popped");
}

// --- Number operands ---------------------------------------------------------

// How a handler reads its number: as "%d", as "%i" (0x hexadecimal, a
// leading 0 octal), or as a real in plain decimal notation.
enum class number_form { decimal, c_integer, real };

// A number as its handler reads it from the start of a text.
struct number_read {
    bool read = false;
    std::string value;  // as it is read
    std::string rest;   // what the reader stops at, trailing white space dropped
};

std::string without_trailing_blanks(std::string text) {
    while (!text.empty() && is_white_space(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

number_read read_number(const std::string& text, number_form form) {
    number_read out;
    const char* p = text.c_str();
    if (form == number_form::real) {
        const std::size_t length = leading_real_length(p);
        out.read = length > 0;
        char value[32];
        std::snprintf(value, sizeof value, "%g", leading_real(p));
        out.value = value;
        p += length;
    } else {
        int32_t value = 0;
        out.read = form == number_form::decimal ? read_decimal(p, value) : read_c_integer(p, value);
        out.value = std::to_string(value);
    }
    out.rest = without_trailing_blanks(p);
    return out;
}

// What a reader that stops early misread, when the rest starts so.
std::string misread_hint(number_form form, char next) {
    if (form == number_form::c_integer && is_digit(static_cast<unsigned char>(next)))
        return " (a number that begins with 0 is octal)";
    if (form == number_form::real && next == ',') return " (the decimal point is .)";
    return std::string();
}

// A number that the handler takes as something else than is written: none
// at all (`without` tells what the command does then), or one that it stops
// reading before the end of its operand. `name` says what the number is.
number_read check_number(const item_place& at, const std::string& what, const std::string& text,
                         number_form form, const std::string& name, const std::string& without) {
    const number_read number = read_number(text, form);
    if (!number.read) {
        at.script.note(at.line, what + ": no number for " + name + ": " + without);
    } else if (!number.rest.empty()) {
        at.script.note(at.line, what + ": " + name + " is read as " + number.value + ", and " +
                                    quoted(number.rest) + " after it is ignored" +
                                    misread_hint(form, number.rest[0]));
    }
    return number;
}

// The commands whose operand is one number, from the row's operand offset on.
struct number_operand {
    command_handler handler;
    number_form form;
    const char* name;
    const char* without;  // what the command does without a number
};
const number_operand number_operands[] = {
    {cmd_color, number_form::c_integer, "the colour", "the colour stays as it is"},
    {cmd_tab, number_form::c_integer, "the column", "no blanks are written"},
    {cmd_repeat, number_form::c_integer, "the count", "nothing is written"},
    {cmd_argument, number_form::decimal, "the argument", "argument 0 is shown"},
};

// Goto reads the row only after a ',' right behind the column.
void check_goto(const item_place& at, const std::string& command, const std::string& what) {
    const std::string operands = operand(command, operand_offset(cmd_goto));
    const char* p = operands.c_str();
    int32_t column = 0;
    if (!read_decimal(p, column)) {
        at.script.note(at.line, what +
                                    ": no number for the column: the cursor goes to column 0 "
                                    "of its row");
    } else if (*p == ',') {
        check_number(at, what, p + 1, number_form::decimal, "the row", "the row stays as it is");
    } else if (const std::string rest = without_trailing_blanks(p); !rest.empty()) {
        at.script.note(at.line, what + ": the column is read as " + std::to_string(column) +
                                    ", and " + quoted(rest) +
                                    " after it is ignored: the row stays as it is (a , right "
                                    "after the column starts the row)");
    }
}

// Exit alone ends with 0; a status keeps its low 8 bits.
void check_exit(const item_place& at, const std::string& command, const std::string& what) {
    const std::string status = operand(command, operand_offset(cmd_exit));
    if (without_trailing_blanks(status).empty()) return;
    const number_read number =
        check_number(at, what, status, number_form::decimal, "the status", "the status is 0");
    const int16_t value = leading_int16(status.c_str());
    const uint8_t kept = static_cast<uint8_t>(value);
    if (number.read && value != kept)
        at.script.note(at.line, what + ": the exit status keeps the low 8 bits: " + number.value +
                                    " gives " + std::to_string(kept));
}

void check_numbers(const item_place& at, const COMMAND& row, const std::string& command,
                   const std::string& what) {
    if (is_unknown(command)) return;
    const command_handler handler = row.handler;
    const std::size_t offset = row.operand_offset;
    for (const number_operand& number : number_operands) {
        if (number.handler != handler) continue;
        const std::size_t end =
            handler == cmd_repeat ? separator_after(command, offset) : std::string::npos;
        check_number(at, what, between(command, offset, end), number.form, number.name,
                     number.without);
        return;
    }
    if (handler == cmd_goto) {
        check_goto(at, command, what);
    } else if (handler == cmd_exit) {
        check_exit(at, command, what);
    } else if (handler == cmd_pop && operand(command, offset).rfind('-', 0) == 0) {
        // The count follows the '-'.
        check_number(at, what, operand(command, offset + 1), number_form::decimal, "the count",
                     "nothing is popped");
    } else if (handler == cmd_increment) {
        const std::size_t separator = separator_after(command, offset);
        if (separator != std::string::npos)
            check_number(at, what, command.substr(separator + 1), number_form::real, "the step",
                         "it adds 0");
    }
}

// A command's operands, judged by the row that runs it; `what` is the
// command as the script writes it.
void check_row(const item_place& at, const COMMAND& row, const std::string& command,
               const std::string& written) {
    const std::string what = shown(written);
    const command_handler handler = row.handler;
    const std::size_t offset = row.operand_offset;
    check_numbers(at, row, command, what);
    if (same_code(row.pattern[0], CODE_NAME_OPEN)) {
        // The row of a bracketed name shows that section.
        char name[NAME_BUFFER_SIZE];
        kopioi_jono(name, NAME_BUFFER_SIZE, command.c_str());
        check_section_lookup(at, name, what);
    } else if (handler == cmd_run) {
        const std::string name = operand(command, offset);
        if (!is_unknown(name) && !at.script.has_app_function(name.c_str()))
            at.script.note(at.line, "no application function " + shown(name) + " for " + what +
                                        own_program_hint(at.script));
    } else if (handler == cmd_message) {
        char name[NAME_BUFFER_SIZE];
        kopioi_jono(name, NAME_BUFFER_SIZE, operand(command, offset).c_str());
        check_section_lookup(at, name, what);
    } else if (handler == cmd_push) {
        check_push(at, command, what);
    } else if (handler == cmd_pop) {
        check_pop(at, command, what);
    } else if (handler == cmd_format) {
        check_format(at, command, what);
    } else if (handler == cmd_argument) {
        const std::string number = operand(command, offset);
        const int16_t n = leading_int16(number.c_str());
        if (!is_unknown(number) && (n < 0 || n > 9))
            at.script.note(at.line, what + " writes nothing: the arguments are 0-9");
    } else if (handler == cmd_assign || handler == cmd_read_line) {
        const std::size_t separator = separator_after(command, offset);
        if (separator == std::string::npos) {
            at.script.note(at.line, what + " does nothing: it has no ;");
        } else if (handler == cmd_assign) {
            check_variable_name(at, between(command, offset, separator), what);
        } else {
            check_variable_name(at, command.substr(separator + 1), what);
        }
    } else if (handler == cmd_increment) {
        check_variable_name(at, between(command, offset, separator_after(command, offset)), what);
    } else if (handler == cmd_edit) {
        check_variable_name(at, between(command, offset, separator_after(command, offset)), what);
    }
}

void check_command(const item_place& at, const std::string& written) {
    check_references(at, written.c_str());
    // A command word that comes from a value is only known at run time: it
    // may show any section.
    if (!written.empty() && same_code(written[0], CODE_REF_OPEN)) {
        at.script.look_up_unknown("*");
        return;
    }
    // As the interpreter does, a System command is told by its own text,
    // before the table.
    if (is_system_command(written.c_str())) {
        check_system(at, written);
        return;
    }
    const std::string command = as_expanded(written);
    for (const COMMAND* row = command_table; row->pattern; ++row) {
        if (wildmat(command.c_str(), row->pattern) != 0) continue;
        check_row(at, *row, command, written);
        return;
    }
    // No row: the command is a section's name.
    char name[NAME_BUFFER_SIZE];
    bracket_name(name, NAME_BUFFER_SIZE, command.c_str(), nullptr);
    if (is_unknown(command)) {
        look_up_with_values(at, name);
        return;
    }
    if (at.script.section_named(name)) return;
    at.script.note(at.line, "@" + shown(written) + "@ is neither a command nor a section");
}

// The commands of a text as the interpreter finds them: between one '@'
// code and the next; one without its partner runs to the end of the text.
// `partner_cause` tells, for an '@' without its partner, where the loader
// put the partner.
void check_commands(const item_place& at, const char* text, const char* what,
                    const std::string& partner_cause) {
    int codes = 0;
    for (const char* p = text; *p; ++p)
        if (same_code(*p, CODE_COMMAND)) ++codes;
    if (codes % 2)
        at.script.note(at.line, std::string("an @ without its partner in the ") + what +
                                    ": the command after it runs to the end" + partner_cause);
    const char* open = std::strchr(text, static_cast<char>(CODE_COMMAND));
    while (open) {
        const char* begin = open + 1;
        const char* close = std::strchr(begin, static_cast<char>(CODE_COMMAND));
        check_command(at, close ? std::string(begin, close) : std::string(begin));
        open = close ? std::strchr(close + 1, static_cast<char>(CODE_COMMAND)) : nullptr;
    }
}

// Where the loader put the partner of an '@' of a field: into a later field
// (`in_later_field`), after the third '|', or into the comment that cut the
// line. Empty when it was none of these.
std::string partner_cause(const item_place& at, bool in_later_field) {
    const auto found = at.script.dropped.find(at.line);
    const dropped_codes dropped =
        found == at.script.dropped.end() ? dropped_codes{} : found->second;
    if (in_later_field || dropped.command_past_fields)
        return "; a | ends the field within the command (\\| writes a |)";
    if (dropped.command_in_comment)
        return "; the # on the line starts a comment, which drops the partner with the rest "
               "of the line (\\# writes a #)";
    return std::string();
}

bool holds_command(const char* text) {
    return text != NO_TEXT && std::strchr(text, static_cast<char>(CODE_COMMAND));
}

// Keys that read as words, a blank between two of them: text that a '|'
// made keys.
bool reads_as_text(const char* keys) {
    const std::size_t length = std::strlen(keys);
    for (std::size_t i = 1; i + 1 < length; ++i)
        if (keys[i] == ' ' && keys[i - 1] != ' ' && keys[i + 1] != ' ') return true;
    return false;
}

// A pressed key is upper-cased, and no key gives an internal code.
void check_keys(const item_place& at, const char* keys) {
    bool lower_case = false;
    bool code = false;
    for (const char* p = keys; *p; ++p) {
        const std::string key = shown(std::string(1, *p));
        if (!lower_case && isoksi(*p) != *p) {
            lower_case = true;
            at.script.note(at.line, "lower-case key " + key +
                                        " is never chosen: keys are upper-cased" +
                                        (reads_as_text(keys) ? "; if the | before the keys is "
                                                               "text, \\| writes it"
                                                             : ""));
        } else if (!code && is_internal_code(*p)) {
            code = true;
            at.script.note(at.line, "key " + key + " is the script's code, which no key gives: \\" +
                                        key + " is the key");
        }
    }
}

void check_action(const item_place& at, const MENU_ITEM& item) {
    const char* action = item.action;
    if (item.keys == NO_TEXT) {
        at.script.note(at.line, "the action of an item without keys is never taken");
        return;
    }
    if (same_code(action[0], CODE_COMMAND)) {
        check_commands(at, action, "action", partner_cause(at, false));
    } else if (same_code(action[0], CODE_NAME_OPEN)) {
        check_references(at, action);
        check_section_lookup(at, as_expanded(action), "the action " + shown(action));
    } else if (!at.script.has_app_function(action)) {
        at.script.note(at.line, "no application function " + shown(action) + " for the action" +
                                    own_program_hint(at.script));
    }
}

// A key as a finding names it: the escape a control key is written with.
std::string key_name(char key) {
    switch (key) {
        case ' ':
            return "' ' (the space bar)";
        case '\r':
            return "\\r (Enter)";
        case '\t':
            return "\\t (Tab)";
        case '\x1B':
            return "\\0x1B (Esc)";
        default:
            break;
    }
    const unsigned char c = static_cast<unsigned char>(key);
    if (c < 0x20 || c == 0x7F) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\0x%02X", c);
        return escape;
    }
    return shown(std::string(1, key));
}

// The first item whose keys hold the pressed key is chosen: a key that an
// earlier item lists never chooses a later one. Keys no key press gives
// (lower case, the script's codes) have findings of their own.
void check_repeated_keys(checked_script& script, int index) {
    const MENU& section = *script.table.menus[index];
    const auto& lines = script.item_lines[static_cast<std::size_t>(index)];
    std::array<int, 256> first;
    first.fill(-1);
    for (int k = 0; k < section.count; ++k) {
        const char* keys = section.items[k].keys;
        if (keys == NO_TEXT) continue;
        for (const char* p = keys; *p; ++p) {
            if (isoksi(*p) != *p || is_internal_code(*p)) continue;
            int& earlier = first[static_cast<unsigned char>(*p)];
            if (earlier < 0) earlier = k;
            if (earlier == k) continue;
            const std::string key = key_name(*p);
            script.note(
                lines[static_cast<std::size_t>(k)],
                "key " + key + " never chooses the item on line " +
                    std::to_string(lines[static_cast<std::size_t>(k)]) + ": the item on line " +
                    std::to_string(lines[static_cast<std::size_t>(earlier)]) + " lists it first");
        }
    }
}

}  // namespace

void check_items(checked_script& script) {
    for (int i = 0; i < script.table.count; ++i) {
        const MENU& section = *script.table.menus[i];
        // A variable's items are its value, never shown as items or chosen.
        if (type_in_set(variable_types, section.type)) continue;
        for (int k = 0; k < section.count; ++k) {
            const MENU_ITEM& item = section.items[k];
            const item_place at{
                script,
                script.item_lines[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]};
            if (item.text != NO_TEXT)
                check_commands(
                    at, item.text, "text",
                    partner_cause(at, holds_command(item.keys) || holds_command(item.action)));
            if (item.keys != NO_TEXT) check_keys(at, item.keys);
            if (item.action != NO_TEXT) check_action(at, item);
        }
        check_repeated_keys(script, i);
    }
    check_unreached_hooks(script);
}
