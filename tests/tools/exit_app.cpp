// An application whose function ends the program with exit(3) in the middle
// of the run, as an application may: the terminal must come back all the
// same. Its script is the first argument.
#include <cstdlib>

#include "valikko.h"

namespace {

int16_t app_exit() {
    std::exit(3);
}

const APP_FUNC exit_app_funcs[] = {{"Lopeta", 0, app_exit}, {nullptr, 0, nullptr}};

}  // namespace

int main(int argc, char** argv) {
    return run_menu_program(argc, argv, exit_app_funcs);
}
