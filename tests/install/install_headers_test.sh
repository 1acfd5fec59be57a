#!/usr/bin/env bash
# The installed headers are the application interface and nothing more: the
# include directory holds valikko.h and mjonot.h alone; each compiles on its
# own (included first in an empty file) without a warning under -Wall -Wextra
# -pedantic, with each compiler and standard at hand; and neither reads any
# file of the project but itself.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$HERE/lib.sh"
install_start "$@"

PREFIX=$WORK/prefix
install_into "$PREFIX"

found=$(cd "$PREFIX/include" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[[ $found == "valikko/mjonot.h valikko/valikko.h " ]] || die "the include directory holds: $found"

compilers=()
for compiler in g++ clang++; do
    command -v "$compiler" >/dev/null && compilers+=("$compiler")
done
((${#compilers[@]} > 0)) || die "no C++ compiler (g++ or clang++)"

failures=0
for compiler in "${compilers[@]}"; do
    for standard in c++17 c++20; do
        for header in valikko.h mjonot.h; do
            case="$compiler -std=$standard <valikko/$header>"
            printf '#include <valikko/%s>\n' "$header" >"$WORK/only.cpp"
            flags=(-std="$standard" -Wall -Wextra -pedantic -Werror -I"$PREFIX/include")
            if ! "$compiler" "${flags[@]}" -fsyntax-only "$WORK/only.cpp" >"$WORK/out" 2>&1; then
                echo "FAIL: $case does not compile cleanly:"
                cat "$WORK/out"
                failures=$((failures + 1))
                continue
            fi
            # Every file the compiler read, one a line; of the prefix only the
            # header itself, and nothing of the source or build tree.
            "$compiler" "${flags[@]}" -M -MT x "$WORK/only.cpp" | tr -d '\\' | tr ' ' '\n' |
                grep -v -e '^$' -e '^x:$' -e "only.cpp$" >"$WORK/read"
            project_files=$(grep -e "^$PREFIX/" -e "^$SOURCE_DIR/" -e "^$BUILD_DIR/" "$WORK/read")
            if [[ $project_files != "$PREFIX/include/valikko/$header" ]]; then
                echo "FAIL: $case reads more of the project than the header:"
                echo "$project_files"
                failures=$((failures + 1))
            fi
        done
    done
done
((failures == 0)) || exit 1
echo "PASS"
