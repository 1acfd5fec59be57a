#!/usr/bin/env bash
# --screen against the real terminal: the demo and an example run in tmux
# with the same keys and clock as a run without a terminal, and the pane
# shows the same text, cell for cell, on the same backgrounds. And a run
# without a terminal, started in one, leaves it alone: it opens no /dev/tty
# and sets no terminal mode, its System command gets no terminal (input
# /dev/null, output on standard error, /dev/tty unopenable), the settings are
# as before and no process is left behind.
# Usage: headless_test.sh BIN_DIR
set -u

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin_terminal headless valikko_headless_ "$@"
needs_programs valikko sgr_cells
SGR_CELLS=$BIN_DIR/sgr_cells
DEMO=$(cd "$HERE/../../demo" && pwd)
EXAMPLES=$(cd "$HERE/../../examples" && pwd)
CLOCK='2026-12-24 12:00:00'

# The background of every cell, black for the terminal's default too: a
# trailing blank on black is cut from the text form.
backgrounds() { "$SGR_CELLS" | tr . 0; }

pane_is() { [ "$(screen)" = "$(cat "$1")" ]; }

# The script in DIR typed KEYS (tmux key names, one word each) in a pane,
# and the same keys given to --keys as KEY_TEXT: the pane's text and
# backgrounds must be the headless run's.
compare_screens() {
    local name=$1 dir=$2 script=$3 key_text=$4
    shift 4
    cases=$((cases + 1))
    (cd "$dir" && "$VALIKKO" --dry-run --clock "$CLOCK" --keys "$key_text" --screen "$script") \
        >"$WORK/$name.headless" 2>/dev/null
    (cd "$dir" && "$VALIKKO" --dry-run --clock "$CLOCK" --keys "$key_text" --screen=ansi "$script") \
        2>/dev/null | backgrounds >"$WORK/$name.headless-colours"
    [ "$(wc -l <"$WORK/$name.headless")" = 25 ] ||
        check_failed "$name: --screen wrote $(wc -l <"$WORK/$name.headless") lines, not 25"

    start_shell
    run_in_pane "cd '$dir'; clear"
    send -l "'$VALIKKO' --dry-run --clock '$CLOCK' '$script' 2>/dev/null"
    send Enter
    poll alternate_is 1 || check_failed "$name: the menu did not start"
    local key
    for key; do send "$key"; done
    # The pane settles on the final screen.
    if ! poll pane_is "$WORK/$name.headless"; then
        check_failed "$name: the pane differs from --screen:
$(diff "$WORK/$name.headless" <(screen) | head -12)"
        return
    fi
    tmux_ capture-pane -p -e -N -t "$SESSION" | backgrounds >"$WORK/$name.pane-colours"
    cmp -s "$WORK/$name.headless-colours" "$WORK/$name.pane-colours" ||
        check_failed "$name: the backgrounds differ from --screen=ansi:
$(diff "$WORK/$name.headless-colours" "$WORK/$name.pane-colours" | head -8)"
}

# --- the demo: a message over a menu, and the screen of colours and frames
compare_screens demo-message "$DEMO" valikko 11 1 1
compare_screens demo-display "$DEMO" valikko 3 3
compare_screens demo-edit "$DEMO" valikko '41moi<Left><BS>' 4 1 m o i Left BSpace
# --- an example: the sub-menu of admin.mnu
compare_screens admin-submenu "$EXAMPLES" admin 3 3

# --- a run without a terminal, started in one
cases=$((cases + 1))
cat >"$WORK/probe.mnu" <<'EOF'
[]
Tutkimus|1|@System sh probe.sh@
EOF
cat >"$WORK/probe.sh" <<'EOF'
if test -t 0; then echo in-tty; else echo in-notty; fi
if test -t 1; then echo out-tty; else echo out-notty; fi
if (exec 3</dev/tty) 2>/dev/null; then echo has-tty; else echo no-tty; fi
EOF
start_shell
run_in_pane "cd '$WORK'; stty -g > before; clear"
# Standard error is the terminal here: the command's output reaches it
# through the program's standard error, never by a terminal of its own.
run_in_pane "'$VALIKKO' --keys 1 --screen probe.mnu > probe.out 2> probe.err; echo \$? > probe.status"
run_in_pane "stty -g > after; ps -o pid=,comm= --ppid \$\$ > children"
[ "$(cat "$WORK/probe.status")" = 0 ] || check_failed "headless in a terminal: status $(cat "$WORK/probe.status")"
[ "$(cat "$WORK/probe.err")" = "$(printf 'in-notty\nout-notty\nno-tty')" ] ||
    check_failed "headless in a terminal: the command had a terminal: $(cat "$WORK/probe.err")"
grep -q '^Tutkimus' "$WORK/probe.out" ||
    check_failed "headless in a terminal: the screen is not on standard output: $(head -3 "$WORK/probe.out")"
cmp -s "$WORK/before" "$WORK/after" ||
    check_failed "headless in a terminal: settings changed: $(cat "$WORK/before") -> $(cat "$WORK/after")"
# The shell's one child then is that ps.
! grep -qv ' ps$' "$WORK/children" ||
    check_failed "headless in a terminal: left behind: $(grep -v ' ps$' "$WORK/children")"
screen_lacks Tutkimus || check_failed "headless in a terminal: the menu reached the terminal"
[ "$(pane_flag alternate_on)" = 0 ] || check_failed "headless in a terminal: the pane is on the alternate screen"

# What the program itself does with the terminal, system call by system call.
if command -v strace >/dev/null 2>&1; then
    cases=$((cases + 1))
    run_in_pane "strace -o trace -e trace=open,openat,ioctl '$VALIKKO' --keys 1 --screen probe.mnu > probe.out 2> probe.err"
    if grep -q '/dev/tty' "$WORK/trace"; then
        check_failed "headless: the program opened /dev/tty: $(grep '/dev/tty' "$WORK/trace")"
    fi
    if grep -qE 'TCSETS|TIOCSPGRP|TCFLSH|TIOCGWINSZ' "$WORK/trace"; then
        check_failed "headless: the program worked the terminal: $(grep -E 'TCSETS|TIOCSPGRP|TCFLSH|TIOCGWINSZ' "$WORK/trace")"
    fi
else
    echo "note: strace is not installed: the system calls are not checked"
fi

finish headless_test
