// laskuri: an application of its own on the valikko engine.
//
// The script laskuri.mnu shows a counter, a greeting and the user's answer
// to it; its items name the functions of this table, and what a function
// returns lands in the script variable ret.
#include <valikko/mjonot.h>
#include <valikko/valikko.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char PROGRAM_NAME[] = "laskuri";
const char PROGRAM_VERSION[] = "0.2.0";

// What Kasvata adds: 1, or the number given with --step.
int16_t askel = 1;

// Adds the step to the counter that the menu shows.
int16_t app_kasvata() {
    return set_var_int("laskuri", static_cast<int16_t>(get_var_int("laskuri") + askel));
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

// --step N: read while the command line is, before the script is loaded, so
// the number is kept for Kasvata. A usage error ends the program with 64.
int16_t take_step(const char* text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end || n < 1 || n > 1000) {
        std::fprintf(stderr, "%s: --step needs a whole number from 1 to 1000, not '%s'\n",
                     PROGRAM_NAME, text);
        std::fprintf(stderr, "Try '%s --help' for more information.\n", PROGRAM_NAME);
        return 64;
    }
    askel = static_cast<int16_t>(n);
    return 0;
}

const APP_OPTION laskuri_options[] = {
    {"step", "N", "key 1 adds N to the counter (1 to 1000, default 1)", take_step},
    {nullptr, nullptr, nullptr, nullptr},
};

const APP_PROGRAM laskuri_program = {PROGRAM_NAME, PROGRAM_VERSION, laskuri_options};

}  // namespace

// The engine's options and --step; without a script argument the engine
// runs the one named after the program: laskuri.mnu in the current
// directory, or else beside the program. `laskuri --check laskuri.mnu`
// checks the script against this table.
int main(int argc, char** argv) {
    return run_app_program(argc, argv, laskuri_funcs, &laskuri_program);
}
