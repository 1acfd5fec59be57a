// Loading a script in-process, against the floor of reading the same file
// line by line with fgets through a stream buffer of the loader's size.
//
//   bench_load --write FILE [--sections N]
//       writes the generated script (300 sections: the maximal script)
//   bench_load --first load|fgets [--runs N] FILE
//       times the named side first, in this fresh process: its cold run
//       (first use of the heap, the buffers, the code); then the other side
//       once, untimed; then N warm runs of each, the order alternated
//
// Output: one "cold=load cold_us=... cold_faults=..." line, then one
// "load_us=... fgets_us=..." line per warm run.
#include <sys/resource.h>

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

struct timed {
    double us = -1;
    long faults = 0;  // minor page faults during the run
};

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

template <class Run>
timed time_it(Run run) {
    const long faults = minor_faults();
    const auto start = std::chrono::steady_clock::now();
    if (!run()) return {};
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    return {us, minor_faults() - faults};
}

// Room for the longest line the loader keeps, its line feed and the
// terminator, so fgets reads each line in one call; the stream buffer is
// as large as the loader's, and static like it.
bool read_with_fgets(const char* path) {
    static char stream_buffer[64 * 1024];
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    std::setvbuf(f, stream_buffer, _IOFBF, sizeof stream_buffer);
    char line[SCRIPT_LINE_SIZE + 1];
    long count = 0;
    while (std::fgets(line, sizeof line, f)) ++count;
    std::fclose(f);
    return count > 0;
}

bool load(const char* path) {
    release_menu_table();
    reset_engine();
    MENU_RUN run{nullptr, 0, nullptr};
    return load_menu_file(path, &run, no_functions) == 0;
}

timed run_side(bool loading, const char* path) {
    return loading ? time_it([path] { return load(path); })
                   : time_it([path] { return read_with_fgets(path); });
}

int usage() {
    std::fputs(
        "usage: bench_load --write FILE [--sections N]\n"
        "       bench_load --first load|fgets [--runs N] FILE\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int sections = bench::SECTIONS;
    const char* write_to = nullptr;
    const char* first = "load";
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--write") == 0 && has_value)
            write_to = argv[++i];
        else if (std::strcmp(argv[i], "--sections") == 0 && has_value)
            sections = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--runs") == 0 && has_value)
            runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--first") == 0 && has_value)
            first = argv[++i];
        else if (argv[i][0] != '-')
            path = argv[i];
        else
            return usage();
    }
    if (write_to) return bench::write_file(write_to, bench::maximal_script(sections)) ? 0 : 1;
    const bool load_first = std::strcmp(first, "load") == 0;
    if (!path || (!load_first && std::strcmp(first, "fgets") != 0)) return usage();

    const timed cold = run_side(load_first, path);
    if (cold.us < 0 || run_side(!load_first, path).us < 0) {
        std::fprintf(stderr, "bench_load: %s could not be loaded or read\n", path);
        return 1;
    }
    std::printf("cold=%s cold_us=%.1f cold_faults=%ld sections=%d\n", first, cold.us, cold.faults,
                menu_table().count);
    for (int r = 0; r < runs; ++r) {
        // Alternate the order so neither always runs right after the other.
        const bool load_now = (r % 2 == 0) == load_first;
        const timed a = run_side(load_now, path);
        const timed b = run_side(!load_now, path);
        const timed& loaded = load_now ? a : b;
        const timed& read = load_now ? b : a;
        std::printf("load_us=%.1f load_faults=%ld fgets_us=%.1f fgets_faults=%ld\n", loaded.us,
                    loaded.faults, read.us, read.faults);
    }
    release_menu_table();
    return 0;
}
