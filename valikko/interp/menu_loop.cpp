#include "interp/menu_loop.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/audit_log.h"
#include "interp/app.h"
#include "interp/budget.h"
#include "interp/commands.h"
#include "interp/engine.h"
#include "interp/lookup.h"
#include "interp/system_command.h"
#include "interp/variables.h"
#include "mjonot.h"
#include "screen/screen.h"
#include "script/codes.h"

namespace {

constexpr int NAME_BUFFER_SIZE = 80;

// Enter, space and Esc answer every message.
const char MESSAGE_ANSWER_KEYS[] = "\r \x1b";

// A header that would be its own header (a [Message0]+, a [M*] of a headed
// type) is shown once.
bool header_active(const MENU* section) {
    for (const MENU* s : engine().active_headers)
        if (s == section) return true;
    return false;
}

// Marks a section as being shown as a header for the lifetime of the object
// (also when the display unwinds with input_ended).
class header_guard {
   public:
    explicit header_guard(MENU* section) { engine().active_headers.push_back(section); }
    ~header_guard() { engine().active_headers.pop_back(); }
    header_guard(const header_guard&) = delete;
    header_guard& operator=(const header_guard&) = delete;
};

int16_t show_header_section(MENU* section) {
    if (header_active(section)) return 0;
    header_guard guard(section);
    return show_section(section);
}

// The nearest header section [Messagej] with j <= item, if any. The header
// names are fixed texts whose lookups capture no arguments, so the answer
// for the items before this one still holds: only [Messageitem] is new.
// `nearest` and `nearest_item` carry that answer from item to item.
void show_item_header(int16_t item, MENU*& nearest, int16_t& nearest_item) {
    char name[40];
    header_name(name, sizeof name, item);
    if (MENU* found = find_menu(menu_table().menus, name)) {
        nearest = found;
        nearest_item = item;
    } else if (nearest) {
        // The lookup that found it again would leave the argument
        // tokenizer where this one does.
        header_name(name, sizeof name, nearest_item);
        capture_args(name);
    }
    if (nearest) show_header_section(nearest);
}

bool has_action(const MENU_ITEM& item) {
    return item.action != NO_TEXT && item.action;
}

// Follows a '[' action: enters a section with choosable items, shows one
// without in place.
void enter_section(MENU_TABLE& table, const char* action) {
    MENU* s = find_menu(table.menus, action);
    if (!s) return;
    if (s->choosable == 0) {
        show_section(s);
        return;
    }
    push_menu(&table, table.current);
    table.current = s;
}

// The key chooses in the section that is current once the pass has been
// shown: a command of the display (Mpush, Mpop) may have made another one
// current. None current stands for the start section. One without choosable
// items has no key to wait for; the caller takes it up from the top, where it
// is shown once and ends the run.
MENU* section_to_choose_in(MENU_TABLE& table) {
    if (!table.current && table.menus) table.current = find_menu(table.menus, START_NAME);
    return table.current;
}

// The audit log's record of an item chosen: the section's name as the
// script wrote it, the key, the item's text.
void audit_choice(const MENU& section, char key, const MENU_ITEM& item) {
    if (!audit_enabled()) return;
    audit_event(audit_record("choice")
              .cp437("section", decoded_text(section.name))
              .cp437("key", std::string(1, key))
              .cp437("item", item.text && item.text != NO_TEXT ? decoded_text(item.text) : ""));
}

int16_t position_in(const char* keys, char key) {
    if (!keys || key == 0) return -1;
    return paikka(keys, key);
}

}  // namespace

void header_name(char* name, std::size_t size, int16_t item) {
    std::snprintf(name, size, "%cMessage%d%c", static_cast<char>(CODE_NAME_OPEN), item,
                  static_cast<char>(CODE_NAME_CLOSE));
}

void request_menu_exit(int16_t code) {
    engine().exit_code = code;
    engine().exit_requested = true;
}

bool exit_requested() {
    return engine().exit_requested;
}
int16_t exit_code() {
    return engine().exit_requested ? engine().exit_code : -1;
}

const char* call_section(const char* name, display_func display) {
    if (!name) return nullptr;
    char copy[NAME_BUFFER_SIZE];
    kopioi_jono(copy, NAME_BUFFER_SIZE, name);
    size_t length = std::strlen(copy);
    if (length > 0 && copy[0] == '[') copy[0] = static_cast<char>(CODE_NAME_OPEN);
    if (length > 0 && copy[length - 1] == ']')
        copy[length - 1] = static_cast<char>(CODE_NAME_CLOSE);
    MENU* section = find_menu(menu_table().menus, copy);
    if (!section) return nullptr;
    if (display) display(section);
    return NO_TEXT;
}

const char* show_section_by_name(const char* name) {
    return call_section(name, show_section);
}

int16_t push_menu(MENU_TABLE* table, MENU* section) {
    if (!table || !section) return 0;
    if (table->depth >= MENU_STACK_SIZE) return 1;
    table->stack[table->depth++] = section;
    return 0;
}

MENU* pop_menu(MENU_TABLE* table) {
    if (!table || table->depth <= 0) return nullptr;
    return table->stack[--table->depth];
}

int16_t choose_item(MENU* section, const char* extra_keys, int16_t* position_out,
                    char* key_out) {
    for (;;) {
        uint16_t code = read_key();
        char key = static_cast<char>(isoksi(static_cast<char>(code & 0xFF)));
        if (key_out) *key_out = key;
        int16_t count = section ? section->count : 0;
        for (int16_t i = 0; i < count; ++i) {
            int16_t at = position_in(section->items[i].keys, key);
            if (at >= 0) {
                if (position_out) *position_out = at;
                return i;
            }
        }
        int16_t at = position_in(extra_keys, key);
        if (at >= 0) {
            if (position_out) *position_out = at;
            return -1;
        }
        for (int16_t i = 0; i < count; ++i) {
            at = position_in(section->items[i].keys, '*');
            if (at >= 0) {
                if (position_out) *position_out = at;
                return i;
            }
        }
    }
}

int16_t show_section(MENU* section) {
    if (!section) return 0;
    display_scope scope;
    if (!scope.allowed()) return 0;
    const bool headed = type_in_set(header_types, section->type);
    const bool variable = type_in_set(variable_types, section->type);
    MENU* header = nullptr;
    int16_t header_item = -1;
    for (int16_t i = 0; i < section->count; ++i) {
        if (headed) show_item_header(i, header, header_item);
        int16_t ends_with_command = run_commands(section->items[i].text);
        if (variable) break;
        if (!ends_with_command && i != section->count - 1) put_decoded("\n");
    }
    return 0;
}

int16_t show_message(MENU* section) {
    if (!section) return 0;
    show_section(section);
    const bool hooks = type_in_set(message_hook_types, section->type);
    if (hooks) show_section_by_name("[MessageEnd]");
    set_variable_int("msg", 0);
    if (section->choosable == 0) return 0;
    int16_t answer = 0;
    choose_item(section, MESSAGE_ANSWER_KEYS, &answer);
    if (hooks) show_section_by_name("[MessageExit]");
    set_variable_int("msg", answer);
    return answer;
}

int16_t menu_loop(MENU_RUN* run) {
    MENU_TABLE& table = menu_table();
    for (;;) {
        if (engine().exit_requested) {
            run->result = 0;
            return 0;
        }
        if (!section_to_choose_in(table)) return 0;
        if (table.current->choosable == 0) {
            show_section(table.current);
            return 0;
        }
        show_section_by_name("[MenuBegin]");
        show_section(table.current);
        show_section_by_name("[MenuEnd]");

        MENU* choosing = section_to_choose_in(table);
        if (!choosing) return 0;
        if (choosing->choosable == 0) continue;
        char key = 0;
        int16_t chosen = choose_item(choosing, "", nullptr, &key);
        if (chosen < 0) continue;
        MENU_ITEM& item = choosing->items[chosen];
        audit_choice(*choosing, key, item);
        run->action = item.action;
        if (!has_action(item)) {
            table.current = pop_menu(&table);
        } else if (same_code(item.action[0], CODE_COMMAND)) {
            run_commands(item.action);
        } else if (!same_code(item.action[0], CODE_NAME_OPEN)) {
            show_section_by_name("[MenuExit]");
            run->result = 0;
            return 1;
        } else {
            enter_section(table, item.action);
        }
    }
}
