#!/usr/bin/env bash
# `make bench`: installs what the benchmarks compare with when it is missing,
# builds the benchmark programs (Release, in their own build directory) and
# prints the results table. Arguments go to run_bench.py (e.g. --runs 51).
set -u
cd "$(dirname "$0")/.."
BUILD=${BENCH_BUILD:-build-bench}
JOBS=${JOBS:-4}

# strace counts the write calls; dialog and whiptail are the programs a
# menu shell is compared with. Each is installed on its own so that one
# missing package does not keep the others out.
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
updated=""
for tool in strace dialog whiptail; do
    command -v "$tool" >/dev/null 2>&1 && continue
    echo "installing $tool"
    if [ -z "$updated" ]; then
        $sudo apt-get update -qq >/dev/null 2>&1
        updated=yes
    fi
    $sudo apt-get install -y -qq "$tool" >/dev/null 2>&1 ||
        echo "warning: $tool could not be installed; its rows will be skipped"
done

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVALIKKO_BENCH=ON >/dev/null || exit 1
cmake --build "$BUILD" --target valikko pty_run bench_floor bench_fgets_floor bench_load \
    -j "$JOBS" >/dev/null || exit 1
# The others one by one: one that does not build leaves the rest.
for target in bench_floor_nolibc bench_floor_dynamic bench_floor_spawn bench_load_table bench_load_sse2 \
    bench_hot; do
    cmake --build "$BUILD" --target "$target" -j "$JOBS" >/dev/null 2>&1 ||
        echo "warning: $target did not build; its rows will be skipped"
done
exec python3 -B bench/run_bench.py "$BUILD" "$@"
