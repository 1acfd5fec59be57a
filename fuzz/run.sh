#!/usr/bin/env bash
# Runs each fuzz target for a bounded time on its seed corpus.
#   fuzz/run.sh <build dir> <seconds> [target...]
# A target fails when libFuzzer reports a crash, leak, timeout or sanitizer
# error, or ends with a non-zero status. The seeds (corpus/<target>/ and the
# scripts the seeds file names) are copied to <build dir>/seeds/<target>/.
# New inputs go to a scratch corpus in the build directory, findings to
# <build dir>/artifacts/<target>/.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

# The target's seeds, afresh: its own inputs, then the tree's scripts it
# names in the seeds file (named after their path, so that none hides
# another).
gather_seeds() {
    local target="$1" into="$2" name path
    rm -rf "$into" && mkdir -p "$into" || return 1
    if [ -d "$here/corpus/$target" ]; then
        cp -R "$here/corpus/$target"/. "$into"/ || return 1
    fi
    while read -r name path; do
        [ "$name" = "$target" ] || continue
        cp "$root/$path" "$into/${path//\//_}" || return 1
    done < <(grep -v '^#' "$here/seeds")
}

out="$1"
seconds="$2"
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_script fuzz_commands fuzz_mjonot fuzz_terminal fuzz_check fuzz_shell)

failed=0
for t in "${targets[@]}"; do
    echo "== $t: ${seconds} s"
    mkdir -p "$out/corpus/$t" "$out/artifacts/$t"
    if ! gather_seeds "$t" "$out/seeds/$t"; then
        echo "   $t FAILED: its seeds could not be gathered"
        failed=1
        continue
    fi
    dict=()
    [ -s "$here/$t.dict" ] && dict=(-dict="$here/$t.dict")
    log="$out/$t.log"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$out/$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
        -artifact_prefix="$out/artifacts/$t/" -print_final_stats=1 "${dict[@]}" \
        "$out/corpus/$t" "$out/seeds/$t" >"$log" 2>&1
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
