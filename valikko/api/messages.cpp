// Messages (valikko.h): how an application shows a message section of the
// script. The engine shows its own with show_message.
//
// A message is called by a base name and a number: Dos and 1 look up [Dos1]
// first and [Dos*] after it, so one wildcard section can answer every number.
// Arguments go into the call-argument slots before the lookup; the name built
// here holds no blank, so the lookup captures none of its own.
#include <cstdio>

#include "interp/engine.h"
#include "interp/lookup.h"
#include "interp/menu_loop.h"
#include "valikko.h"

namespace {

constexpr int MESSAGE_NAME_SIZE = 80;

MENU* find_message(const char* name, const char* suffix) {
    char section_name[MESSAGE_NAME_SIZE];
    bracket_name(section_name, MESSAGE_NAME_SIZE, name, suffix);
    return find_menu(menu_table().menus, section_name);
}

// Slots 0 upwards; an absent argument leaves its slot as it was.
int16_t message_with_args(const char* name, int16_t n, const char* const (&args)[6]) {
    for (int16_t slot = 0; slot < 6; ++slot) set_argument(slot, args[slot]);
    return message(name, n);
}

}  // namespace

int16_t message(const char* name, int16_t n) {
    if (!name || !menu_table().menus) return -1;
    char suffix[8] = "";
    if (n >= 0) std::snprintf(suffix, sizeof suffix, "%d", n);
    MENU* section = find_message(name, suffix);
    if (!section) section = find_message(name, "*");
    if (!section) return -1;
    return show_message(section);
}

int16_t message1(const char* name, int16_t n, const char* a0) {
    return message_with_args(name, n, {a0, nullptr, nullptr, nullptr, nullptr, nullptr});
}

int16_t message2(const char* name, int16_t n, const char* a0, const char* a1) {
    return message_with_args(name, n, {a0, a1, nullptr, nullptr, nullptr, nullptr});
}

int16_t message3(const char* name, int16_t n, const char* a0, const char* a1, const char* a2) {
    return message_with_args(name, n, {a0, a1, a2, nullptr, nullptr, nullptr});
}

int16_t message4(const char* name, int16_t n, const char* a0, const char* a1, const char* a2,
                 const char* a3) {
    return message_with_args(name, n, {a0, a1, a2, a3, nullptr, nullptr});
}

int16_t message5(const char* name, int16_t n, const char* a0, const char* a1, const char* a2,
                 const char* a3, const char* a4) {
    return message_with_args(name, n, {a0, a1, a2, a3, a4, nullptr});
}

int16_t message6(const char* name, int16_t n, const char* a0, const char* a1, const char* a2,
                 const char* a3, const char* a4, const char* a5) {
    return message_with_args(name, n, {a0, a1, a2, a3, a4, a5});
}
