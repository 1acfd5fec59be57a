// laskuri: an application of its own on the valikko engine.
//
// The script laskuri.mnu shows a counter, a greeting and the user's answer
// to it; its items name the functions of this table, and what a function
// returns lands in the script variable ret.
#include <valikko/mjonot.h>
#include <valikko/valikko.h>

namespace {

// Adds one to the counter that the menu shows.
int16_t app_kasvata() {
    return set_var_int("laskuri", static_cast<int16_t>(get_var_int("laskuri") + 1));
}

// Greets by the name in the script, tells the count, and keeps the answer
// (K is 0, E is 1) in palaute for the menu to show. Script texts are code
// page 437: "kyll\x84" is "kyllä".
int16_t app_tervehdi() {
    char nimi[30];
    kopioi_jono(nimi, sizeof nimi, get_var("nimi"));
    const int16_t vastaus = message2("Tervehdys", 1, jono_alku_isoksi(nimi), get_var("laskuri"));
    set_var("palaute", vastaus == 0 ? "kyll\x84" : "ei");
    return vastaus;
}

// Ends the run when the user answers K to the question.
int16_t app_lopeta() {
    const int16_t vastaus = message("Lopetus", -1);
    if (vastaus == 0) request_exit(0);
    return vastaus;
}

const APP_FUNC laskuri_funcs[] = {
    {"Kasvata", 0, app_kasvata},
    {"Tervehdi", 0, app_tervehdi},
    {"Lopeta", 0, app_lopeta},
    {nullptr, 0, nullptr},
};

}  // namespace

// Without an argument the engine runs the script named after the program:
// laskuri.mnu in the current directory, or else beside the program.
int main(int argc, char** argv) {
    return run_menu_program(argc, argv, laskuri_funcs);
}
