// The application's entry and run (valikko.h), on the program's command
// line and the run layer's.
#include "run.h"

#include "program.h"
#include "valikko.h"

int16_t run_menu_program(int argc, char** argv, const APP_FUNC* app_funcs) {
    return run_program(argc, argv, app_funcs);
}

int16_t run_app_program(int argc, char** argv, const APP_FUNC* app_funcs,
                        const APP_PROGRAM* program) {
    return run_program(argc, argv, app_funcs, program);
}

int16_t run_menu_file(const char* file_name, const APP_FUNC* app_funcs) {
    return run_script_file(file_name, app_funcs);
}
