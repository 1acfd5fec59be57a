// The engine's hot paths with Google Benchmark: one full pass of the menu
// loop over a 25-item header menu in a 300-section script, expansion of
// 999-character texts with nested references, and wildmat's worst case.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_scripts.h"
#include "console/memory_console.h"
#include "interp/budget.h"
#include "interp/engine.h"
#include "interp/expand.h"
#include "interp/menu_loop.h"
#include "mjonot.h"
#include "run.h"
#include "screen/screen.h"
#include "script/codes.h"
#include "script/loader.h"
#include "valikko.h"

namespace {

const APP_FUNC no_functions[] = {{nullptr, 0, nullptr}};

MemoryConsole& bench_console() {
    static MemoryConsole console;
    return console;
}

// Loads the hot-path script once for every benchmark of this program.
bool load_hot_script() {
    static int loaded = -1;
    if (loaded >= 0) return loaded == 1;
    // With its extension, so the loader takes the name as it is.
    char path[] = "/tmp/valikko_bench_XXXXXX.mnu";
    int fd = mkstemps(path, 4);
    if (fd < 0) return (loaded = 0) == 1;
    close(fd);
    std::string file = std::string(path);
    bool written = bench::write_file(file, bench::hot_path_script());
    reset_engine();
    set_console(&bench_console());
    MENU_RUN run{nullptr, 0, nullptr};
    loaded = written && load_menu_file(file.c_str(), &run, no_functions) == 0 ? 1 : 0;
    std::remove(file.c_str());
    return loaded == 1;
}

// Script text in internal codes: '(' and ')' become the reference codes.
std::string internal(std::string text) {
    for (char& c : text) {
        if (c == '(') c = static_cast<char>(CODE_REF_OPEN);
        if (c == ')') c = static_cast<char>(CODE_REF_CLOSE);
    }
    return text;
}

std::string repeat_to(const std::string& piece, std::size_t length) {
    std::string out;
    while (out.size() < length) out += piece;
    out.resize(length);
    return out;
}

// One pass: hooks, the 25 items each after its header, the key, the action
// (an application action, so menu_loop hands it back and returns).
void BM_MenuPass(benchmark::State& state) {
    if (!load_hot_script()) {
        state.SkipWithError("the hot-path script did not load");
        return;
    }
    MemoryConsole& console = bench_console();
    MENU_RUN run{nullptr, 0, no_functions};
    for (auto _ : state) {
        console.push_key('A');
        int16_t result = -1;
        try {
            result = menu_loop(&run);
        } catch (const input_ended&) {
        }
        if (result != 1) {
            state.SkipWithError("the pass did not hand back the action");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_MenuPass)->Unit(benchmark::kMicrosecond);

void expand_benchmark(benchmark::State& state, const std::string& text) {
    if (!load_hot_script()) {
        state.SkipWithError("the hot-path script did not load");
        return;
    }
    for (auto _ : state) {
        char* out = expand_text(text.c_str());
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    char* sample = expand_text(text.c_str());
    state.counters["out_chars"] = sample ? static_cast<double>(std::strlen(sample)) : -1;
    std::free(sample);
}

// Nested references: (item(n)) needs n first, ((x)) names a variable by the
// value of another whose value is a reference again.
void BM_ExpandNested(benchmark::State& state) {
    expand_benchmark(state, internal(repeat_to("Arvo (item(n)) on (name) ja ((x)). ", 999)));
}
BENCHMARK(BM_ExpandNested)->Unit(benchmark::kMicrosecond);

void BM_ExpandPlain(benchmark::State& state) {
    expand_benchmark(state, repeat_to("Tavallinen teksti ilman viittauksia. ", 999));
}
BENCHMARK(BM_ExpandPlain)->Unit(benchmark::kMicrosecond);

// The pattern that made the old recursive matcher exponential.
void BM_WildmatWorst(benchmark::State& state) {
    const std::string text(79, 'a');
    const char* pattern = "*a*a*a*a*a*a*a*a*b";
    for (auto _ : state) {
        int16_t r = wildmat(text.c_str(), pattern);
        benchmark::DoNotOptimize(r);
    }
    state.counters["result"] = wildmat(text.c_str(), pattern);
}
BENCHMARK(BM_WildmatWorst)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
