#!/usr/bin/env bash
# Runs each fuzz target for a bounded time on its seed corpus.
#   fuzz/run.sh <build dir> <seconds> [target...]
# A target fails when libFuzzer reports a crash, leak, timeout or sanitizer
# error, or ends with a non-zero status. New inputs go to a scratch corpus in
# the build directory, findings to <build dir>/artifacts/<target>/.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$1"
seconds="$2"
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_script fuzz_commands fuzz_mjonot fuzz_terminal fuzz_check fuzz_shell)

failed=0
for t in "${targets[@]}"; do
    mkdir -p "$out/corpus/$t" "$out/artifacts/$t"
    dict=()
    [ -s "$here/$t.dict" ] && dict=(-dict="$here/$t.dict")
    log="$out/$t.log"
    echo "== $t: ${seconds} s"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$out/$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
        -artifact_prefix="$out/artifacts/$t/" -print_final_stats=1 "${dict[@]}" \
        "$out/corpus/$t" "$here/corpus/$t" >"$log" 2>&1
    status=$?
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb|INFO: seed corpus' "$log" | sed 's/^/   /'
    slow=$(grep -c 'fuzz: a slow key' "$log")
    [ "$slow" -eq 0 ] || echo "   runs ended early by a slow key or run: $slow"
    if [ $status -ne 0 ] ||
        grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error:|Test unit written' "$log"; then
        echo "   $t FAILED (status $status); log: $log"
        grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -n 20 | sed 's/^/   /'
        failed=1
    fi
done
exit $failed
