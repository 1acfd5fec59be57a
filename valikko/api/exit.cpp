// The application's end of the menu loop (valikko.h).
#include "interp/menu_loop.h"
#include "valikko.h"

int16_t request_exit(int16_t code) {
    request_menu_exit(code);
    return 0;
}
