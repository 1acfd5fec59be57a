// valikko: the menu engine with the demo application.
#include "demo_app.h"

int main(int argc, char** argv) {
    return run_menu_program(argc, argv, demo_app_funcs);
}
