// Test files for menus.
#include "menu_tests.h"

#include <cstdio>

int run_menu_tests(const std::vector<char*>& files, const APP_FUNC*, bool) {
    std::fprintf(stderr, "valikko: --test: %zu files: not built yet\n", files.size());
    return 2;
}
