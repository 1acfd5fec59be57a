#!/usr/bin/env bash
# System lines whose value would run as a command under dash or under bash,
# through the real program, once with /bin/sh as it is and once with bash as
# /bin/sh: a private mount namespace binds /bin/bash over /bin/sh for the
# program alone. Each line must be refused (ret -1) and leave no canary; a
# safe line must run under both with its value whole.
# Usage: system_shells_test.sh BIN_DIR
set -u

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin system_shells valikko_system_shells_ "$@"
needs_programs valikko
VALIKKO="$BIN_DIR/valikko"
cd "$WORK" || exit 1

# Runs the menu script, its item 1 chosen, with /bin/sh being the shell
# named; the last line of the output is the value of ret.
run_menu() {
    local shell=$1 script=$2 locale=${3:-C.UTF-8}
    if [ "$shell" = dash ]; then
        printf '1' | env LC_ALL="$locale" "$VALIKKO" --print ret "$script" 2>/dev/null | tail -n 1 | sed 's/.*\x1b\[?1049l//'
    else
        printf '1' | unshare --mount --propagation private sh -c \
            'mount --bind /bin/bash /bin/sh && exec "$@"' sh \
            "$VALIKKO" --print ret "$script" 2>/dev/null | tail -n 1 | sed 's/.*\x1b\[?1049l//'
    fi
}

shells=(dash)
if unshare --mount --propagation private sh -c \
    'mount --bind /bin/bash /bin/sh && /bin/sh -c "[ -n \"\$BASH_VERSION\" ]"' 2>/dev/null; then
    shells+=(bash)
else
    echo "note: no private mount namespace here; bash as /bin/sh is not tried"
fi

# A menu whose item 1 runs the line with v holding the value.
menu() {
    local value=$1 line=$2
    {
        printf '[ret]=|6\n[v]=%s|60\n' "$value"
        printf '[]\nValikko|\n1|1|@System %s@@Exit@\n' "$line"
    } >"$WORK/case.mnu"
}

expect_refused() {
    local value=$1 line=$2 shell
    for shell in "${shells[@]}"; do
        cases=$((cases + 1))
        menu "$value" "$line"
        rm -f "$WORK/CANARY"
        local ret
        ret=$(run_menu "$shell" "$WORK/case.mnu")
        if [ -e "$WORK/CANARY" ]; then
            check_failed "($shell) the value ran as a command: $line"
        elif [ "$ret" != -1 ]; then
            check_failed "($shell) not refused (ret '$ret'): $line"
        fi
    done
}

mkdir -p "$WORK/x"
# The reproduction: a case inside $(...) after a function definition.
expect_refused 'x -o -exec touch CANARY ;' \
    'echo "$\(f\(\) case a in a\) find x -maxdepth 0 -name (v);; esac; f\)"'
expect_refused '*' 'echo $\(f\(\) case a in a\) find x -maxdepth 0 -name (v);; esac; f\)'
# Where bash evaluates a name's array subscript.
subscript='a\[$\(touch CANARY\)\]'
for line in 'declare a\[(v)\]=1' 'typeset (v)=1' 'declare -n r=(v); : "$r"' \
    'printf -v (v) %s x' 'read (v) </dev/null' 'unset (v)' '\[ -v (v) \]' 'test -v (v)'; do
    expect_refused "$subscript" "$line"
done
# And through a variable, into arithmetic.
expect_refused "$subscript" 'x=(v); echo "$\(\(x\)\)"'

# In a locale whose charset reads a byte above ASCII together with the one
# after it (Big5: a backslash can be its second byte), the shell would read
# the quotes otherwise: a line with a value and such a byte is refused; in
# UTF-8 it runs.
for locale in zh_TW.BIG5 C.UTF-8; do
    cases=$((cases + 1))
    menu 'x' 'printf %s \0x84 (v) >out'
    rm -f "$WORK/out"
    ret=$(run_menu dash "$WORK/case.mnu" "$locale")
    expected=0
    [ "$locale" = C.UTF-8 ] || expected=-1
    [ "$ret" = "$expected" ] ||
        check_failed "($locale) a line with a byte above ASCII gave ret '$ret', not $expected"
done

# The safe forms run, the value whole.
for shell in "${shells[@]}"; do
    cases=$((cases + 1))
    menu 'x -o -exec touch CANARY ;' 'printf %s "$\(case a in a\) printf %s (v);; esac\)" >out'
    rm -f "$WORK/out" "$WORK/CANARY"
    ret=$(run_menu "$shell" "$WORK/case.mnu")
    if [ "$ret" != 0 ] || [ "$(cat "$WORK/out" 2>/dev/null)" != 'x -o -exec touch CANARY ;' ] ||
        [ -e "$WORK/CANARY" ]; then
        check_failed "($shell) the safe line did not run with its value whole (ret '$ret')"
    fi
done

finish "system_shells_test under ${shells[*]}"
