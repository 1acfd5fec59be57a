#!/usr/bin/env bash
# Every include inside the engine points down: a file may include its own
# folder and the layers below it, never one above. The layers, bottom first:
#   console/  console/terminal/  script/  screen/  shell/  interp/  check/  valikko/ (run)
# valikko.h is the application interface and includes nothing of the
# engine: every layer may include it, as it may include mjonot.h.
#   bash tests/structure/layers_test.sh [SOURCE_DIR]
set -u
ROOT=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$ROOT/valikko" || exit 1

rank() {
    case "$1" in
        valikko.h | mjonot.h) echo -1 ;;
        console/terminal/*) echo 1 ;;
        console/*) echo 0 ;;
        script/*) echo 2 ;;
        screen/*) echo 3 ;;
        shell/*) echo 4 ;;
        interp/*) echo 5 ;;
        check/*) echo 6 ;;
        */*) echo 99 ;;  # an unknown folder
        *) echo 7 ;;     # the top: run.h
    esac
}

failed=0
while IFS= read -r file; do
    own=$(rank "$file")
    while IFS= read -r included; do
        theirs=$(rank "$included")
        if [ "$theirs" -eq 99 ] || [ "$theirs" -gt "$own" ]; then
            echo "$file includes $included: an arrow up"
            failed=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)

# The application interface stands on its own.
if grep -q '^#include "' valikko.h; then
    echo "valikko.h includes an engine header"
    failed=1
fi
[ $failed -eq 0 ] && echo "every include points down"
exit $failed
