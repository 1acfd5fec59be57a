// The demo application: its table of actions.
//
// The functions show the message sections of the demo script ([Dos1],
// [Dos*], [Init1], [Ilmoitus1], [Editoi1], [Editoi]) and work on its
// variables baud, jono and jono2; what each returns lands in ret.
#include "demo_app.h"

#include "mjonot.h"

namespace {

constexpr int EDIT_COPY_SIZE = 40;

int16_t app_talletus() {
    return message1("Dos", 1, "Talletus");
}

int16_t app_init() {
    set_arg(0, "Uusi");
    return message("Dos", 1);
}

int16_t app_collect() {
    return message3("Init", 1, "A:", "\\oma", "VIKAA");
}

// "Saako sitä?" in code page 437.
int16_t app_apua() {
    return message2("Dos", 2, "Apua", "Saako sit\x84?");
}

int16_t app_ei_tunne() {
    return message("Dos", 175);
}

int16_t app_ilmoitus() {
    return message("Ilmoitus", 1);
}

int16_t app_nopeus() {
    return set_var_int("baud", static_cast<int16_t>(get_var_int("baud") + 1));
}

// Edits a copy of jono and stores it back whichever key ended the editing:
// after Esc the editor has already put the starting text back in the copy.
int16_t app_editoi() {
    char copy[EDIT_COPY_SIZE];
    kopioi_jono(copy, EDIT_COPY_SIZE, get_var("jono"));
    message("Editoi", 1);
    edit_field(copy, EDIT_COPY_SIZE, jono_isoksi);
    return set_var("jono", copy);
}

int16_t app_editoi_var() {
    message("Editoi", 1);
    return edit_var("jono2", jono_isoksi) ? 1 : 0;
}

int16_t app_editoi_plain() {
    return message("Editoi", -1);
}

int16_t app_lopetus() {
    request_exit(0);
    return 0;
}

}  // namespace

// Editoi, eDitoi and edItoi differ only in case: action names are compared
// exactly, so they are three actions.
const APP_FUNC demo_app_funcs[] = {
    {"Talletus", 0, app_talletus}, {"Init", 0, app_init},           {"Collect", 0, app_collect},
    {"ApuaT", 0, app_apua},        {"ApuaS", 0, app_apua},          {"EiTunne", 0, app_ei_tunne},
    {"Ilmoitus", 0, app_ilmoitus}, {"Nopeus", 0, app_nopeus},       {"Editoi", 0, app_editoi},
    {"eDitoi", 0, app_editoi_var}, {"edItoi", 0, app_editoi_plain}, {"Lopetus", 0, app_lopetus},
    {nullptr, 0, nullptr},
};
