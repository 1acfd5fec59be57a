# shellcheck shell=bash
# Helpers for the end-to-end tests of the program on a real terminal: a pane
# with a plain shell, the program started with the terminal's settings saved
# first and how it ended recorded, and the checks that the user's terminal
# came back. Sourced by e2e_begin_terminal in lib.sh; its checks are
# counted (check_failed and finish in lib.sh).

VALIKKO=$BIN_DIR/valikko
EXIT_STATUS=$BIN_DIR/exit_status

pane_flag() { tmux_ display-message -p -t "$SESSION" "#{$1}"; }
# The terminal's settings (stty -g) from outside, whoever runs in the pane.
pane_stty() { stty -g <"$(pane_flag pane_tty)"; }
# Whether the pane is on the alternate screen (1) or not (0); the flag is read
# at each call, so that poll can wait for it.
alternate_is() { [ "$(pane_flag alternate_on)" = "$1" ]; }

# Runs a command line in the pane's shell and waits until it has finished.
run_in_pane() {
    # The shell puts the marker together, so that the typed line, which the
    # screen shows at once, does not already hold it.
    local number=$RANDOM$RANDOM
    send -l "$1; echo done-\"\"$number"
    send Enter
    wait_for "done-$number" || check_failed "pane command did not finish: $1"
}

# A fresh session: a plain shell in the scratch directory, no core files,
# PANE_COLUMNS x PANE_ROWS (80x25 unless set). Extra arguments go into its
# environment (LANG=C.UTF-8 TERM=screen unless given there).
start_shell() {
    tmux_ kill-session -t "$SESSION" >/dev/null 2>&1
    new_session -d -s "$SESSION" -x "${PANE_COLUMNS:-80}" -y "${PANE_ROWS:-25}" -c "$WORK" \
        "env -i PATH=/usr/bin:/bin HOME=$WORK LANG=C.UTF-8 TERM=screen $* bash --norc --noprofile" ||
        { check_failed "tmux did not start"; exit 1; }
    run_in_pane "PS1='$ '; ulimit -c 0"
}

# The menu the signal and stop tests drive, titled $1: 1 ends it, x adds one
# to the count it shows ("Painettu N kertaa."), s runs a command that says
# "komento-alkoi" and then sleeps for SLEEP_TIME, a time of the test's own.
write_counting_menu() {
    SLEEP_TIME="20.$$"
    cat >"$WORK/menu.mnu" <<EOF
A menu for the signal and stop tests.
[n]=|6
[] @Clear@$1
1 Lopetus|1|@Exit@
x Laske|X|@++n@
s Komento|S|@System echo komento-alkoi; sleep $SLEEP_TIME@
Painettu @n@ kertaa.|
EOF
}

# The program is started through a wrapper that leaves its process id, so
# signals go to exactly this process.
write_menu_wrapper() {
    cat >"$WORK/run_menu.sh" <<EOF
#!/bin/sh
echo \$\$ > '$WORK/pid'
exec '$VALIKKO' "\$@"
EOF
}

# Starts a command line in the pane, the settings saved first and a line
# left on the normal screen; the shell records the exit status and the
# settings once it has ended (or stopped), exit_status how it ended.
# $1 names the case, $2 is the line, $3 a text the screen must show.
start_in_pane() {
    local name=$1 line=$2 shown=$3
    cases=$((cases + 1))
    rm -f "$WORK/pid" "$WORK/status" "$WORK/after" "$WORK/how"
    run_in_pane "stty -g > '$WORK/before'; clear; echo normal-screen-$name"
    send -l "$line; echo \$? > '$WORK/status'; stty -g > '$WORK/after'"
    send Enter
    wait_for "$shown" || check_failed "$name: the screen does not show '$shown': $(screen)"
}

# The program through exit_status and the wrapper: $1 the case, $2 what the
# screen must show, the rest the program's arguments (one word each).
start_menu() {
    local name=$1 shown=$2
    shift 2
    local arguments="" argument
    for argument in "$@"; do arguments+=" '$argument'"; done
    start_in_pane "$name" "'$EXIT_STATUS' '$WORK/how' sh '$WORK/run_menu.sh'$arguments" "$shown"
    poll test -s "$WORK/pid" || check_failed "$name: the program did not start"
}

# The terminal after the program: its status (and the signal that ended it
# for a status over 128), the stty settings, the normal screen with what it
# held before (its normal-screen line, or the text $4 gives; none when $4 is
# "erased": a command cleared it itself), autowrap and the cursor on, typed
# text echoed. $5 and $6 name other status and settings files than the
# start's.
check_restored() {
    local name=$1 expected_status=$2 menu_text=$3 normal_text=${4:-normal-screen-$1}
    local status_file=${5:-$WORK/status} after_file=${6:-$WORK/after}
    wait_for_file "$after_file" || { check_failed "$name: the program did not end"; return; }
    local status
    status=$(cat "$status_file")
    [ "$status" = "$expected_status" ] || check_failed "$name: exit status $status, expected $expected_status"
    if [ "$expected_status" -gt 128 ] && [ -e "$WORK/how" ]; then
        [ "$(cat "$WORK/how")" = "signal $((expected_status - 128))" ] ||
            check_failed "$name: ended by '$(cat "$WORK/how")', not by signal $((expected_status - 128))"
    fi
    cmp -s "$WORK/before" "$after_file" ||
        check_failed "$name: stty -g differs: before $(cat "$WORK/before"), after $(cat "$after_file")"
    local flags
    flags=$(tmux_ display-message -p -t "$SESSION" '#{alternate_on} #{cursor_flag} #{wrap_flag}')
    [ "$flags" = "0 1 1" ] || check_failed "$name: alternate screen, cursor, autowrap are '$flags', expected '0 1 1'"
    if [ "$normal_text" != erased ]; then
        wait_for "$normal_text" || check_failed "$name: the normal screen's text is not back"
    fi
    screen | grep -qF -- "$menu_text" && check_failed "$name: the menu is still on the screen"
    send -l "echo typed-$name"
    wait_for "echo typed-$name" || check_failed "$name: typed text is not echoed"
    send C-u
    # Autowrap as the terminal shows it: a 100-character line goes on in
    # the next row.
    local width
    width=$(pane_flag pane_width)
    run_in_pane "clear; printf 'x%.0s' \$(seq 99); echo W"
    screen | grep -qx -- "$(printf 'x%.0s' $(seq $((99 - width))))W" ||
        check_failed "$name: a long line did not wrap: $(screen)"
}

# A stopped process ('T' in /proc): a Ctrl+Z has taken effect on it, not
# only on the shell's own child.
process_stopped() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat:0:1}" = T ]
}

# Every line of the file, with trailing blanks cut, is on the screen.
screen_shows_lines() {
    local text line
    text=$(screen)
    while IFS= read -r line; do
        grep -qxF -- "$line" <<<"$(sed 's/ *$//' <<<"$text")" || return 1
    done <"$1"
}
