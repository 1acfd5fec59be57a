// The demo application: its table of actions and main().
#include "demo_app.h"

const APP_FUNC demo_app_funcs[] = {
    {nullptr, 0, nullptr},
};

#ifndef VALIKKO_NO_MAIN
int main(int argc, char** argv) { return run_menu_program(argc, argv, demo_app_funcs); }
#endif
