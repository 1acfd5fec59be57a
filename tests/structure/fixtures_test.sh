#!/usr/bin/env bash
# Every script of the tree is kept once: no two scripts hold the same bytes,
# and the fuzz seeds are taken from the fixtures, the hostile scripts, the
# examples and the demo where they stand (fuzz/seeds), never copied. Each
# script the seeds file names exists.
#   bash tests/structure/fixtures_test.sh [SOURCE_DIR]
set -u
ROOT=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$ROOT" || exit 1

failed=0
scripts=$(find bench demo examples fuzz tests -name '*.mnu' -type f | sort)
[ -n "$scripts" ] || { echo "FAIL: no scripts found under $ROOT"; exit 1; }
duplicates=$(for f in $scripts; do echo "$(md5sum <"$f" | cut -c1-32) $f"; done |
    awk '{ paths[$1] = paths[$1] " " $2; count[$1]++ }
        END { for (sum in count) if (count[sum] > 1) print substr(paths[sum], 2) }')
while read -r same; do
    [ -n "$same" ] || continue
    echo "FAIL: the same script twice: $same"
    failed=1
done <<<"$duplicates"

[ -r fuzz/seeds ] || { echo "FAIL: no fuzz/seeds"; exit 1; }
seeds=0
while read -r target path; do
    case "$target" in '' | '#'*) continue ;; esac
    seeds=$((seeds + 1))
    if [ ! -f "fuzz/$target.cpp" ]; then
        echo "FAIL: fuzz/seeds names an unknown target: $target"
        failed=1
    fi
    if [ ! -f "$path" ]; then
        echo "FAIL: fuzz/seeds names a script that is not there: $path"
        failed=1
    fi
    case "$path" in
        tests/fixtures/* | tests/pathological/* | examples/* | demo/*) ;;
        *) echo "FAIL: a seed outside the fixtures, examples and demo: $path"; failed=1 ;;
    esac
done <fuzz/seeds
[ "$seeds" -gt 0 ] || { echo "FAIL: fuzz/seeds names no seed"; failed=1; }

[ "$failed" -eq 0 ] && echo "PASS: $(echo "$scripts" | wc -l) scripts, each once; $seeds seeds, each found"
exit "$failed"
