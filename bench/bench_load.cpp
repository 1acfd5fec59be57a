// Loading the maximal script in-process, against the floor of reading the
// same file line by line with fgets, side by side in one run.
//
//   bench_load --write FILE     writes the maximal script and exits
//   bench_load [--runs N] FILE  prints one "load_us=... fgets_us=..." line per run
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_scripts.h"
#include "interp/engine.h"
#include "run.h"
#include "script/codes.h"
#include "script/loader.h"
#include "valikko.h"

namespace {

const APP_FUNC no_functions[] = {{nullptr, 0, nullptr}};

double elapsed_us(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since)
        .count();
}

// Room for the longest line the loader keeps, its line feed and the
// terminator, so fgets reads each line of the maximal script in one call.
double time_fgets(const char* path, long* lines) {
    auto start = std::chrono::steady_clock::now();
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char line[SCRIPT_LINE_SIZE + 1];
    long count = 0;
    while (std::fgets(line, sizeof line, f)) ++count;
    std::fclose(f);
    double us = elapsed_us(start);
    *lines = count;
    return us;
}

double time_load(const char* path, int16_t* code) {
    release_menu_table();
    reset_engine();
    MENU_RUN run{nullptr, 0, nullptr};
    auto start = std::chrono::steady_clock::now();
    *code = load_menu_file(path, &run, no_functions);
    return elapsed_us(start);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 21;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc) {
            return bench::write_file(argv[i + 1], bench::maximal_script()) ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else
            path = argv[i];
    }
    if (!path) {
        std::fputs("usage: bench_load [--runs N] FILE | --write FILE\n", stderr);
        return 2;
    }

    long lines = 0;
    int16_t code = 0;
    // One of each first, so the file is in the page cache for both.
    time_fgets(path, &lines);
    time_load(path, &code);
    if (code != 0) {
        std::fprintf(stderr, "bench_load: load_menu_file gave %d\n", code);
        return 1;
    }
    for (int r = 0; r < runs; ++r) {
        double load_us, fgets_us;
        // Alternate the order so neither always runs with warm caches.
        if (r % 2) {
            fgets_us = time_fgets(path, &lines);
            load_us = time_load(path, &code);
        } else {
            load_us = time_load(path, &code);
            fgets_us = time_fgets(path, &lines);
        }
        std::printf("load_us=%.1f fgets_us=%.1f sections=%d lines=%ld code=%d\n", load_us, fgets_us,
                    menu_table().count, lines, code);
    }
    release_menu_table();
    return 0;
}
