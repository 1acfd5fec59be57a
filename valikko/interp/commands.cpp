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
        run_system_command(command);
        return true;
    }
    heap_text expanded(expand_text(command));
    if (!expanded) return false;
    if (is_system_command(expanded.get())) {
        run_system_command(command);  // refused: its own text is no System command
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
    {"Clear", clear_screen},
    {"Run *", cmd_run},
    {"\xFC*\xFD", show_named_section},
    {"Kello", cmd_clock},
    {"Pvm*", cmd_date},
    {"%*", cmd_argument},
    {"Goto *", cmd_goto},
    {"C *", cmd_color},
    {"T *", cmd_tab},
    {"R *", cmd_repeat},
    {"I *", cmd_edit},
    {"++*", cmd_increment},
    {"=*", cmd_assign},
    {"Mpop *", cmd_pop},
    {"Mpush *", cmd_push},
    {"Exit*", cmd_exit},
    {SYSTEM_PATTERN, cmd_system},
    {"M\xFC*\xFD", cmd_message},
    {"PF*", cmd_format},
    {"RL *", cmd_read_line},
    {nullptr, nullptr},
};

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
