#!/usr/bin/env bash
# The real program in tmux when things go wrong. Whatever ends it (Exit, the
# application, end of input, SIGINT, SIGTERM, SIGHUP, SIGQUIT, a crash
# signal, Ctrl+Z with fg, a signal while a shell command runs, a shell
# command that changes the terminal mode itself, output into a file (the
# screen then goes to the terminal), a script that cannot be loaded), the
# user's terminal comes back as it was:
# the same stty settings, the normal screen with its text, autowrap on, the
# cursor visible, echo on. Control bytes in a menu text never reach the
# terminal; a terminal smaller than 80x25 shows the menu clipped; values
# with shell syntax, from a file or an assignment, run nothing but the
# script's own command.
# Usage: faults_test.sh BIN_DIR
set -u

BIN_DIR=${1:?usage: faults_test.sh BIN_DIR}
# The program runs in a scratch directory: the path must not be relative.
BIN_DIR=$(cd "$BIN_DIR" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
FIXTURES=$HERE/../fixtures
VALIKKO=$BIN_DIR/valikko
EXIT_STATUS=$BIN_DIR/exit_status

if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIP: tmux is not installed"
    exit 0
fi
[ -x "$VALIKKO" ] || { echo "FAIL: $VALIKKO not built"; exit 1; }
[ -x "$EXIT_STATUS" ] || { echo "FAIL: $EXIT_STATUS not built"; exit 1; }

SESSION=faults
# shellcheck source=lib.sh
source "$HERE/lib.sh"
e2e_start valikko_faults_
failures=0
cases=0

# Every failing check is reported; the test goes on with the next case.
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

pane_flag() { tmux_ display-message -p -t "$SESSION" "#{$1}"; }

# A stopped process ('T' in /proc): a Ctrl+Z has taken effect on it, not
# only on the shell's own child.
process_stopped() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat:0:1}" = T ]
}

# Runs a command line in the pane's shell and waits until it has finished.
run_in_pane() {
    # The shell puts the marker together, so that the typed line, which the
    # screen shows at once, does not already hold it.
    local number=$RANDOM$RANDOM
    send -l "$1; echo done-\"\"$number"
    send Enter
    wait_for "done-$number" || fail "pane command did not finish: $1"
}

# The program is started through a wrapper that leaves its process id, so
# signals go to exactly this process.
cat >"$WORK/run_menu.sh" <<EOF
#!/bin/sh
echo \$\$ > '$WORK/pid'
exec '$VALIKKO' "\$@"
EOF

start_session() {
    local columns=$1 rows=$2
    tmux_ kill-session -t "$SESSION" >/dev/null 2>&1
    new_session -d -s "$SESSION" -x "$columns" -y "$rows" -c "$WORK" \
        "env -i PATH=/usr/bin:/bin HOME=$WORK LANG=C.UTF-8 TERM=screen bash --norc --noprofile" ||
        { fail "tmux did not start"; exit 1; }
    run_in_pane "PS1='$ '"
}

# Starts the program on a script, the settings saved first and a line left
# on the normal screen; the shell records the exit status and the settings
# once the program has ended (or stopped), exit_status how it ended.
start_menu() {
    local name=$1 script=$2 shown=$3 input=${4:-}
    cases=$((cases + 1))
    rm -f "$WORK/pid" "$WORK/status" "$WORK/after" "$WORK/how"
    run_in_pane "stty -g > '$WORK/before'; clear; echo normal-screen-$name"
    send -l "$input '$EXIT_STATUS' '$WORK/how' sh '$WORK/run_menu.sh' '$script'; echo \$? > '$WORK/status'; stty -g > '$WORK/after'"
    send Enter
    wait_for_file "$WORK/pid" || fail "$name: the program did not start"
    wait_for "$shown" || fail "$name: the menu did not show '$shown'; screen: $(screen)"
}

# The terminal after the program: status, stty settings, normal screen with
# what it held before, autowrap and echo on, the prompt working.
check_restored() {
    local name=$1 expected_status=$2 menu_text=$3
    local normal_text=${4:-normal-screen-$name}
    local status_file=${5:-$WORK/status} after_file=${6:-$WORK/after}
    wait_for_file "$after_file" || { fail "$name: the program did not end"; return; }
    local status
    status=$(cat "$status_file")
    [ "$status" = "$expected_status" ] || fail "$name: exit status $status, expected $expected_status"
    # A signal's status comes from the signal itself, as the parent sees it
    # (148 is a stop: the program has not ended).
    if [ "$expected_status" -gt 128 ] && [ "$expected_status" -ne 148 ]; then
        [ "$(cat "$WORK/how" 2>/dev/null)" = "signal $((expected_status - 128))" ] ||
            fail "$name: ended by '$(cat "$WORK/how" 2>/dev/null)', not by signal $((expected_status - 128))"
    fi
    cmp -s "$WORK/before" "$after_file" ||
        fail "$name: stty -g differs: before $(cat "$WORK/before"), after $(cat "$after_file")"
    [ "$(pane_flag alternate_on)" = 0 ] || fail "$name: still on the alternate screen"
    [ "$(pane_flag wrap_flag)" = 1 ] || fail "$name: autowrap is off"
    [ "$(pane_flag cursor_flag)" = 1 ] || fail "$name: the cursor is hidden"
    wait_for "$normal_text" || fail "$name: the normal screen's text is not back"
    screen | grep -qF -- "$menu_text" && fail "$name: the menu is still on the screen"
    # Echo: the typed command shows before Enter is pressed.
    send -l "echo typed-$name"
    wait_for "echo typed-$name" || fail "$name: typed text is not echoed"
    send C-u
    # Autowrap as the terminal shows it: a 100-character line goes on in
    # the next row.
    local width
    width=$(pane_flag pane_width)
    run_in_pane "clear; printf 'x%.0s' \$(seq 99); echo W"
    screen | grep -qx -- "$(printf 'x%.0s' $(seq $((99 - width))))W" ||
        fail "$name: a long line did not wrap: $(screen)"
}

start_session 80 25

# --- a script that cannot be loaded: one line of text, the terminal untouched
cases=$((cases + 1))
rm -f "$WORK/status" "$WORK/after"
run_in_pane "stty -g > '$WORK/before'; clear; echo normal-screen-load-error"
run_in_pane "'$VALIKKO' '$WORK/no-such-script'; echo \$? > '$WORK/status'; stty -g > '$WORK/after'"
wait_for "Tiedostoa .mnu ei löydy" || fail "load-error: no message; screen: $(screen)"
check_restored load-error 1 "no menu is ever shown"

# --- Exit command; control bytes in a text show as glyphs, never act --------
start_menu exit "$FIXTURES/fault_menu.mnu" "Vikavalikko"
wait_for "Ohjaus ←[31mPUNAINEN←[0m←]0;otsikko• loppu" ||
    fail "control bytes: not shown as their glyphs: $(screen | grep -F Ohjaus)"
[ "$(pane_flag pane_title)" = otsikko ] && fail "control bytes: a text set the terminal's title"
send 1
check_restored exit 0 "Vikavalikko"

# --- the application ends the run --------------------------------------------
start_menu app-exit "$FIXTURES/fault_menu.mnu" "Vikavalikko"
send 3
check_restored app-exit 0 "Vikavalikko"

# --- end of input: keys from a pipe that closes ------------------------------
start_menu end-of-input "$FIXTURES/fault_menu.mnu" "Vikavalikko" "sleep 2 |"
check_restored end-of-input 0 "Vikavalikko"

# --- SIGINT (Ctrl+C) ------------------------------------------------------------
start_menu sigint "$FIXTURES/fault_menu.mnu" "Vikavalikko"
send C-c
check_restored sigint 130 "Vikavalikko"

# --- SIGTERM ----------------------------------------------------------------------
start_menu sigterm "$FIXTURES/fault_menu.mnu" "Vikavalikko"
kill -TERM "$(cat "$WORK/pid")"
check_restored sigterm 143 "Vikavalikko"

# --- SIGHUP -----------------------------------------------------------------------
start_menu sighup "$FIXTURES/fault_menu.mnu" "Vikavalikko"
kill -HUP "$(cat "$WORK/pid")"
check_restored sighup 129 "Vikavalikko"

# --- SIGQUIT (Ctrl+\) and a crash signal: restored, then the signal's status
start_menu sigquit "$FIXTURES/fault_menu.mnu" "Vikavalikko"
send -H 1c
check_restored sigquit 131 "Vikavalikko"
start_menu sigsegv "$FIXTURES/fault_menu.mnu" "Vikavalikko"
kill -SEGV "$(cat "$WORK/pid")"
check_restored sigsegv 139 "Vikavalikko"

# --- Ctrl+Z, then fg: restored while stopped, raw again after ------------------
# The shell goes on with its command list once the program stops, so the
# settings are saved while it is stopped (status 148 = 128 + SIGTSTP).
start_menu ctrl-z "$FIXTURES/fault_menu.mnu" "Vikavalikko"
send C-z
# The shell sees the stop of exit_status at once; the program stops once it
# has given the terminal back, and the settings are read again then.
poll process_stopped "$(cat "$WORK/pid")" || fail "ctrl-z: the program did not stop"
wait_for_file "$WORK/after" && run_in_pane "stty -g > '$WORK/after'"
check_restored ctrl-z 148 "Vikavalikko"
rm -f "$WORK/status2" "$WORK/after2"
run_in_pane "clear; echo normal-screen-before-fg"
send -l "fg; echo \$? > '$WORK/status2'; stty -g > '$WORK/after2'"
send Enter
wait_for "Vikavalikko" || fail "ctrl-z: the menu was not drawn again after fg"
[ "$(pane_flag alternate_on)" = 1 ] || fail "ctrl-z: not on the alternate screen after fg"
# One key without Enter must reach the program: raw mode is back.
send 1
check_restored ctrl-z-fg 0 "Vikavalikko" normal-screen-before-fg "$WORK/status2" "$WORK/after2"

# --- a System command that changes the terminal mode itself ------------------
start_menu stty "$FIXTURES/fault_menu.mnu" "Vikavalikko"
send 2
wait_for "Tila ret=0." || fail "stty: the System command did not return; screen: $(screen)"
send 1
check_restored stty 0 "Vikavalikko"

# --- output into a file, keys from the terminal: the screen goes to the
# terminal itself, the file gets nothing of it, and the terminal's mode
# comes back
cases=$((cases + 1))
rm -f "$WORK/pid" "$WORK/status" "$WORK/after" "$WORK/screen.out"
run_in_pane "stty -g > '$WORK/before'; clear; echo normal-screen-redirected"
send -l "sh '$WORK/run_menu.sh' '$FIXTURES/fault_menu.mnu' > '$WORK/screen.out'; echo \$? > '$WORK/status'; stty -g > '$WORK/after'"
send Enter
wait_for "Vikavalikko" || fail "redirected: the menu is not on the terminal; screen: $(screen)"
send 1
check_restored redirected 0 "Vikavalikko"
[ -s "$WORK/screen.out" ] && fail "redirected: the screen went into the file: $(head -c 80 "$WORK/screen.out" | od -c | head -3)"

# --- Ctrl+C while a System command runs: the command ends, the menu goes on -
start_menu sigint-in-command "$FIXTURES/fault_menu.mnu" "Vikavalikko"
send 4
wait_for "komento-alkoi" || fail "sigint-in-command: the command did not start"
send C-c
# ret becomes 0 once the command has returned and the menu is drawn again.
wait_for "Tila ret=0." || fail "sigint-in-command: the menu did not come back; screen: $(screen)"
send 1
check_restored sigint-in-command 0 "Vikavalikko"

# --- SIGTERM while a System command runs: ends the program, terminal back --
start_menu sigterm-in-command "$FIXTURES/fault_menu.mnu" "Vikavalikko"
send 4
wait_for "komento-alkoi" || fail "sigterm-in-command: the command did not start"
kill -TERM "$(cat "$WORK/pid")"
check_restored sigterm-in-command 143 "Vikavalikko"

# --- System values with shell syntax ----------------------------------------------
file_value="x;touch f1 \$(touch f2)\`touch f3\`|touch f4>f5 '\"\\ && touch f6"
assigned_value="a;touch m1|touch m2 \$(touch m3)\`touch m4\`>m5'\"\\"
printf '%s\n' "$file_value" >"$WORK/values.txt"
start_menu values "$FIXTURES/fault_values.mnu" "Tiedostosta"
for item in 1 2 3 4 5; do
    send "$item"
    wait_for_file "$WORK/o$item" || fail "values: item $item did not run its command"
done
send 9
check_restored values 0 "Tiedostosta"
expect_output() {
    local file=$1 expected=$2
    [ "$(cat "$WORK/$file")" = "$expected" ] ||
        fail "values: $file holds '$(cat "$WORK/$file")', expected '$expected'"
}
expect_output o1 "$file_value"
expect_output o2 "$assigned_value"
expect_output o3 "(v)"
# The script may quote the reference itself; the value is still one word.
expect_output o4 "$file_value"
expect_output o5 "$file_value"
for marker in f1 f2 f3 f4 f5 f6 m1 m2 m3 m4 m5; do
    [ -e "$WORK/$marker" ] && fail "values: the marker $marker was made: a value ran as a command"
done

# --- a terminal smaller than 80x25: the top left part, clipped -----------------
start_session 60 20
start_menu small "$FIXTURES/fault_clip.mnu" "Rivi 01"
expected_rows=$(sed -n '2,21p' "$FIXTURES/fault_clip.mnu" | sed 's/^\[\] //; s/|$//' | cut -c1-60)
for ((i = 0; i < 100; i++)); do
    [ "$(screen)" = "$expected_rows" ] && break
    sleep 0.05
done
[ "$(screen)" = "$expected_rows" ] ||
    fail "small: the screen is not the clipped menu:
$(diff <(echo "$expected_rows") <(screen))"
# Shrunk to a single cell and back: the same clipped menu again.
tmux_ resize-window -t "$SESSION" -x 1 -y 1
for ((i = 0; i < 100; i++)); do
    [ "$(screen)" = "R" ] && break
    sleep 0.05
done
[ "$(screen)" = "R" ] || fail "small: a 1x1 terminal shows '$(screen)'"
tmux_ resize-window -t "$SESSION" -x 60 -y 20
for ((i = 0; i < 100; i++)); do
    [ "$(screen)" = "$expected_rows" ] && break
    sleep 0.05
done
[ "$(screen)" = "$expected_rows" ] ||
    fail "small: after 1x1 and back the screen is not the clipped menu:
$(diff <(echo "$expected_rows") <(screen))"
send 1
check_restored small 0 "Rivi 01"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s) in $cases cases"
    exit 1
fi
echo "fault tests passed: $cases cases"
