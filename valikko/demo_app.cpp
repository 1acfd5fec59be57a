// The demo application: its table of actions and main().
#include "demo_app.h"

namespace {

int16_t app_talletus() {
    return message1("Dos", 1, "Talletus");
}
int16_t app_init() {
    return -1;
}
int16_t app_collect() {
    return message3("Init", 1, "A:", "\\oma", "VIKAA");
}
int16_t app_apua() {
    return message2("Dos", 2, "Apua", "Saako sitä?");
}
int16_t app_ei_tunne() {
    return message("Dos", 175);
}
int16_t app_ilmoitus() {
    return message("Ilmoitus", 1);
}
int16_t app_nopeus() {
    // The sum is an int narrowed back to 16 bits, so 32767 wraps to -32768.
    return set_var_int("baud", static_cast<int16_t>(get_var_int("baud") + 1));
}
int16_t app_editoi() {
    return 1;
}
int16_t app_editoi_var() {
    return 0;
}
int16_t app_editoi_plain() {
    return message("Editoi", -1);
}
int16_t app_lopetus() {
    request_exit(0);
    return 0;
}

}  // namespace

// call_app_function scans this until the null name, so that row must stay last. Names are compared
// with case, which is why Editoi, eDitoi and edItoi reach three different functions, while ApuaT
// and ApuaS share one.
const APP_FUNC demo_app_funcs[] = {
    {"Talletus", 0, app_talletus}, {"Init", 0, app_init},           {"Collect", 0, app_collect},
    {"ApuaT", 0, app_apua},        {"ApuaS", 0, app_apua},          {"EiTunne", 0, app_ei_tunne},
    {"Ilmoitus", 0, app_ilmoitus}, {"Nopeus", 0, app_nopeus},       {"Editoi", 0, app_editoi},
    {"eDitoi", 0, app_editoi_var}, {"edItoi", 0, app_editoi_plain}, {"Lopetus", 0, app_lopetus},
    {nullptr, 0, nullptr},
};

#ifndef VALIKKO_NO_MAIN
int main(int argc, char** argv) {
    // The result becomes the exit status, of which the system keeps the low 8 bits: -1 is seen as
    // 255.
    return run_menu_program(argc, argv, demo_app_funcs);
}
#endif
