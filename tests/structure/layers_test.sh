#!/usr/bin/env bash
# The engine's folders are layers, and EDGES lists which folder may reach
# which: a file includes its own folder and the folders its folder's line
# names, nothing else. The top (valikko/run.*) is "run". valikko.h is the
# application interface and includes nothing of the engine: every folder may
# include it for its types, as it may include mjonot.h.
#
# Given the engine's objects (paths ending in the source's own, as CMake's
# .../valikko_engine.dir/interp/engine.cpp.o), calls are held to the same
# edges: a symbol an object needs that another folder defines is defined in
# a folder its own may reach, or is one of UPWARD_CALLS. And api/ defines
# exactly the functions valikko.h declares, and no other folder defines one.
#   bash tests/structure/layers_test.sh [SOURCE_DIR [OBJECT...]]
set -u
ROOT=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
[ $# -gt 0 ] && shift
OBJECTS=("$@")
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
api              -> interp run
'

# Calls up an edge, each with its reason.
#   screen_memory(): the screen layer's state is a member of the engine's one
#   state, so it is defined where that state is (interp/engine.cpp).
UPWARD_CALLS='
screen -> interp screen_memory()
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

declare -A FOLDERS REACHED
while read -r from arrow targets; do
    [ -n "$from" ] || continue
    FOLDERS[$from]=1
    for to in $targets; do REACHED["$from $to"]=1; done
done <<<"$EDGES"

known_folder() {
    [ "$1" = interface ] || [ -n "${FOLDERS[$1]:-}" ]
}

reaches() {
    [ "$1" = "$2" ] || [ "$2" = interface ] || [ -n "${REACHED["$1 $2"]:-}" ]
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
[ ${#OBJECTS[@]} -eq 0 ] && exit $failed

# "d|u folder symbol" for each global symbol an object defines or needs.
# nm -A starts each line with the object: "object:value type symbol", or
# "object: U symbol".
folder_awk='{ path = $1; sub(/:.*/, "", path); sub(/.*valikko_engine\.dir\//, "", path)
    sub(/\.o$/, "", path)
    if (path ~ /^console\/terminal\//) folder = "console/terminal"
    else if (path ~ /\//) { folder = path; sub(/\/.*/, "", folder) }
    else folder = "run" }'
for object in "${OBJECTS[@]}"; do
    [ -f "$object" ] || { echo "no object $object"; exit 1; }
done
table=$({
    nm -A -g --defined-only "${OBJECTS[@]}" |
        awk "$folder_awk"' $(NF - 1) ~ /^[TDBR]$/ { print "d", folder, $NF }'
    nm -A -u "${OBJECTS[@]}" | awk "$folder_awk"' { print "u", folder, $NF }'
}) || exit 1
[ -n "$table" ] || { echo "the objects hold no symbols"; exit 1; }
while read -r folder; do
    known_folder "$folder" && continue
    echo "an object lies in $folder/, which the list of edges does not name"
    failed=1
done < <(awk '{ print $2 }' <<<"$table" | sort -u)

# "from to symbol" for each symbol needed in one folder and defined in another.
calls=$(awk '$1 == "d" { at[$3] = $2 } $1 == "u" { need[NR] = $2 " " $3 }
    END { for (n in need) { split(need[n], w, " "); if (w[2] in at && at[w[2]] != w[1])
        print w[1], at[w[2]], w[2] } }' <<<"$table" | sort -u)
[ -n "$calls" ] || { echo "no call between folders found: the objects are not the engine's"; failed=1; }
while read -r from to; do
    if [ -z "$from" ] || reaches "$from" "$to"; then continue; fi
    while IFS= read -r name; do
        grep -qxF "$from -> $to $name" <<<"$UPWARD_CALLS" && continue
        echo "$from calls $name, defined in $to: $from may not reach $to"
        failed=1
    done < <(awk -v f="$from" -v t="$to" '$1 == f && $2 == t { print $3 }' <<<"$calls" | c++filt)
done < <(awk '{ print $1, $2 }' <<<"$calls" | sort -u)

# valikko.h's functions: defined in api/, there only, each of them.
declared=$(sed -n '/^\(using\|struct\|#\|\/\/\)/d; s/^[A-Za-z][^(]*[^A-Za-z0-9_]\([a-z_][a-z0-9_]*\)(.*/\1/p' \
    valikko.h | sort -u)
defined_in() {
    awk -v f="$1" '$1 == "d" && (f == "" ? $2 != "api" : $2 == f) { print $3 }' <<<"$table" |
        c++filt | sed 's/(.*//' | sort -u
}
[ -n "$declared" ] || { echo "no function found in valikko.h"; failed=1; }
in_api=$(defined_in api)
if [ "$in_api" != "$declared" ]; then
    echo "api/ defines other functions than valikko.h declares:"
    diff <(echo "$declared") <(echo "$in_api") | sed -n 's/^</  not in api\/:/p; s/^>/  not in valikko.h:/p'
    failed=1
fi
elsewhere=$(comm -12 <(echo "$declared") <(defined_in ""))
if [ -n "$elsewhere" ]; then
    echo "a folder other than api/ defines valikko.h's" $elsewhere
    failed=1
fi
[ $failed -eq 0 ] && echo "every call follows an allowed edge; api/ defines valikko.h's functions"
exit $failed
