#include "interp/commands.h"

#include <cstring>

#include "interp/editor.h"
#include "interp/engine.h"
#include "interp/expand.h"
#include "interp/lookup.h"
#include "interp/menu_loop.h"
#include "interp/scoped_text.h"
#include "interp/system_command.h"
#include "mjonot.h"
#include "screen/screen.h"
#include "script/codes.h"

namespace {

const char SYSTEM_PATTERN[] = "System *";

char* find_command_code(char* text) {
    for (char* p = text; *p; ++p)
        if (same_code(*p, CODE_COMMAND)) return p;
    return nullptr;
}

// A System command is prepared from its own text, so that no value becomes
// part of the line the shell reads (system_command.h); one that is a System
// command only after expansion runs nothing. Any other command is expanded
// and run. False without memory for the expansion.
bool expand_and_run(const char* command) {
    if (is_system_command(command)) {
        run_system_command(command, system_values::script);
        return true;
    }
    heap_text expanded(expand_text(command));
    if (!expanded) return false;
    if (is_system_command(expanded.get())) {
        // Refused: its own text is no System command.
        run_system_command(command, system_values::script);
    } else {
        run_command(expanded.get());
    }
    return true;
}

// The row of a bracketed name shows that section in place.
const char* show_named_section(char* command) {
    return show_section_by_name(command);
}

}  // namespace

const COMMAND command_table[] = {
    {"Clear", clear_screen, 5},
    {"Run *", cmd_run, 4},
    {"\xFC*\xFD", show_named_section, 0},  // the whole bracketed name
    {"Kello", cmd_clock, 5},
    {"Pvm*", cmd_date, 4},
    {"%*", cmd_argument, 1},
    {"Goto *", cmd_goto, 4},
    {"C *", cmd_color, 2},
    {"T *", cmd_tab, 2},
    {"R *", cmd_repeat, 2},
    {"I *", cmd_edit, 2},
    {"++*", cmd_increment, 2},
    {"=*", cmd_assign, 1},
    {"Mpop *", cmd_pop, 5},
    {"Mpush *", cmd_push, 6},
    {"Exit*", cmd_exit, 4},
    {SYSTEM_PATTERN, cmd_system, 7},
    {"M\xFC*\xFD", cmd_message, 1},  // the bracketed name
    {"PF*", cmd_format, 4},
    {"RL *", cmd_read_line, 3},
    {nullptr, nullptr, 0},
};

std::size_t operand_offset(command_handler handler) {
    for (const COMMAND* row = command_table; row->pattern; ++row)
        if (row->handler == handler) return row->operand_offset;
    return 0;
}

char* command_operand(char* command, command_handler handler) {
    const std::size_t offset = operand_offset(handler);
    const std::size_t length = std::strlen(command);
    return command + (offset < length ? offset : length);
}

int16_t run_commands(char* text) {
    if (!text) return 0;
    bool found_command = false;
    char* rest = text;
    for (;;) {
        char* open = find_command_code(rest);
        if (!open) {
            put_decoded(rest);
            return found_command && *rest == 0 ? 1 : 0;
        }
        found_command = true;
        char* command = open + 1;
        char* close = find_command_code(command);
        const bool closed = close != nullptr;
        if (!closed) close = command + std::strlen(command);
        {
            // The text stays cut at the running command, so a section that
            // shows this same text meanwhile sees only the part before it.
            temporary_cut cut_open(open);
            put_decoded(rest);
            temporary_cut cut_close(close);
            if (!expand_and_run(command)) return 0;
        }
        if (!closed) return 0;
        rest = close + 1;
    }
}

int16_t run_command(char* command) {
    if (!command) return 1;
    for (const COMMAND* row = command_table; row->pattern; ++row) {
        if (wildmat(command, row->pattern) != 0) continue;
        const char* output = row->handler(command);
        if (output && *output) put_decoded(output);
        return 0;
    }
    char name[80];
    bracket_name(name, sizeof name, command, nullptr);
    MENU** menus = menu_table().menus;
    MENU* section = menus ? find_menu(menus, name) : nullptr;
    if (!section) return 1;
    show_section(section);
    return 0;
}

bool is_system_command(const char* command) {
    return wildmat(command, SYSTEM_PATTERN) == 0;
}
