#!/usr/bin/env bash
# The engine's folders are layers, and EDGES lists which folder may reach
# which: a file includes its own folder and the folders its folder's line
# names, nothing else. The top (valikko/run.*) is "run". valikko.h is the
# application interface and includes nothing of the engine: every folder may
# include it for its types, as it may include mjonot.h.
#   bash tests/structure/layers_test.sh [SOURCE_DIR]
set -u
ROOT=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$ROOT/valikko" || exit 1

# folder -> the folders it may reach
EDGES='
console          ->
console/terminal -> console
script           -> console
screen           -> console script
shell            -> console script screen
interp           -> console script screen shell
check            -> console script shell interp
run              -> console console/terminal script screen interp check
api              -> console script screen interp run
'

# The folder a path of the engine lies in; "interface" for the headers
# every folder may include.
folder_of() {
    case "$1" in
        valikko.h | mjonot.h) echo interface ;;
        console/terminal/*) echo console/terminal ;;
        */*) echo "${1%%/*}" ;;
        *) echo run ;;
    esac
}

known_folder() {
    [ "$1" = interface ] || grep -q "^$1 *->" <<<"$EDGES"
}

reaches() {
    local from=$1 to=$2
    [ "$from" = "$to" ] || [ "$to" = interface ] && return 0
    grep "^$from *->" <<<"$EDGES" | sed 's/^[^>]*>//' | tr ' ' '\n' | grep -qx "$to"
}

failed=0
while IFS= read -r file; do
    own=$(folder_of "$file")
    if ! known_folder "$own"; then
        echo "$file lies in $own/, which the list of edges does not name"
        failed=1
        continue
    fi
    while IFS= read -r included; do
        theirs=$(folder_of "$included")
        if ! reaches "$own" "$theirs"; then
            echo "$file includes $included: $own may not reach $theirs"
            failed=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)

# The application interface stands on its own.
if grep -q '^#include "' valikko.h; then
    echo "valikko.h includes an engine header"
    failed=1
fi
[ $failed -eq 0 ] && echo "every include follows an allowed edge"
exit $failed
