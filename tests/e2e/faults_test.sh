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

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin_terminal faults valikko_faults_ "$@"
needs_programs valikko exit_status
FIXTURES=$HERE/../fixtures

write_menu_wrapper

# The program on a script (through the wrapper and exit_status), with keys
# from the terminal or, as $4, a command whose output becomes its input.
start_fault_menu() {
    local name=$1 script=$2 shown=$3 input=${4:-}
    start_in_pane "$name" "$input '$EXIT_STATUS' '$WORK/how' sh '$WORK/run_menu.sh' '$script'" "$shown"
    poll test -s "$WORK/pid" || check_failed "$name: the program did not start"
}

start_shell

# --- a script that cannot be loaded: one line of text, the terminal untouched
cases=$((cases + 1))
rm -f "$WORK/status" "$WORK/after"
run_in_pane "stty -g > '$WORK/before'; clear; echo normal-screen-load-error"
run_in_pane "'$VALIKKO' '$WORK/no-such-script'; echo \$? > '$WORK/status'; stty -g > '$WORK/after'"
wait_for "Tiedostoa .mnu ei löydy" || check_failed "load-error: no message; screen: $(screen)"
check_restored load-error 1 "no menu is ever shown"

# --- Exit command; control bytes in a text show as glyphs, never act --------
start_fault_menu exit "$FIXTURES/fault_menu.mnu" "Vikavalikko"
wait_for "Ohjaus ←[31mPUNAINEN←[0m←]0;otsikko• loppu" ||
    check_failed "control bytes: not shown as their glyphs: $(screen | grep -F Ohjaus)"
[ "$(pane_flag pane_title)" = otsikko ] && check_failed "control bytes: a text set the terminal's title"
send 1
check_restored exit 0 "Vikavalikko"

# --- the application ends the run --------------------------------------------
start_fault_menu app-exit "$FIXTURES/fault_menu.mnu" "Vikavalikko"
send 3
check_restored app-exit 0 "Vikavalikko"

# --- end of input: keys from a pipe that closes ------------------------------
start_fault_menu end-of-input "$FIXTURES/fault_menu.mnu" "Vikavalikko" "sleep 2 |"
check_restored end-of-input 0 "Vikavalikko"

# --- SIGINT (Ctrl+C) ------------------------------------------------------------
start_fault_menu sigint "$FIXTURES/fault_menu.mnu" "Vikavalikko"
send C-c
check_restored sigint 130 "Vikavalikko"

# --- SIGTERM ----------------------------------------------------------------------
start_fault_menu sigterm "$FIXTURES/fault_menu.mnu" "Vikavalikko"
kill -TERM "$(cat "$WORK/pid")"
check_restored sigterm 143 "Vikavalikko"

# --- SIGHUP -----------------------------------------------------------------------
start_fault_menu sighup "$FIXTURES/fault_menu.mnu" "Vikavalikko"
kill -HUP "$(cat "$WORK/pid")"
check_restored sighup 129 "Vikavalikko"

# --- SIGQUIT (Ctrl+\) and a crash signal: restored, then the signal's status
start_fault_menu sigquit "$FIXTURES/fault_menu.mnu" "Vikavalikko"
send -H 1c
check_restored sigquit 131 "Vikavalikko"
start_fault_menu sigsegv "$FIXTURES/fault_menu.mnu" "Vikavalikko"
kill -SEGV "$(cat "$WORK/pid")"
check_restored sigsegv 139 "Vikavalikko"

# --- Ctrl+Z, then fg: restored while stopped, raw again after ------------------
# The shell goes on with its command list once the program stops, so the
# settings are saved while it is stopped (status 148 = 128 + SIGTSTP).
start_fault_menu ctrl-z "$FIXTURES/fault_menu.mnu" "Vikavalikko"
send C-z
# The shell sees the stop of exit_status at once; the program stops once it
# has given the terminal back, and the settings are read again then.
poll process_stopped "$(cat "$WORK/pid")" || check_failed "ctrl-z: the program did not stop"
wait_for_file "$WORK/after" && run_in_pane "stty -g > '$WORK/after'"
check_restored ctrl-z 148 "Vikavalikko"
rm -f "$WORK/status2" "$WORK/after2"
run_in_pane "clear; echo normal-screen-before-fg"
send -l "fg; echo \$? > '$WORK/status2'; stty -g > '$WORK/after2'"
send Enter
wait_for "Vikavalikko" || check_failed "ctrl-z: the menu was not drawn again after fg"
alternate_is 1 || check_failed "ctrl-z: not on the alternate screen after fg"
# One key without Enter must reach the program: raw mode is back.
send 1
check_restored ctrl-z-fg 0 "Vikavalikko" normal-screen-before-fg "$WORK/status2" "$WORK/after2"

# --- a System command that changes the terminal mode itself ------------------
start_fault_menu stty "$FIXTURES/fault_menu.mnu" "Vikavalikko"
send 2
wait_for "Tila ret=0." || check_failed "stty: the System command did not return; screen: $(screen)"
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
wait_for "Vikavalikko" || check_failed "redirected: the menu is not on the terminal; screen: $(screen)"
send 1
check_restored redirected 0 "Vikavalikko"
[ -s "$WORK/screen.out" ] && check_failed "redirected: the screen went into the file: $(head -c 80 "$WORK/screen.out" | od -c | head -3)"

# --- Ctrl+C while a System command runs: the command ends, the menu goes on -
start_fault_menu sigint-in-command "$FIXTURES/fault_menu.mnu" "Vikavalikko"
send 4
wait_for "komento-alkoi" || check_failed "sigint-in-command: the command did not start"
send C-c
# ret becomes 0 once the command has returned and the menu is drawn again.
wait_for "Tila ret=0." || check_failed "sigint-in-command: the menu did not come back; screen: $(screen)"
send 1
check_restored sigint-in-command 0 "Vikavalikko"

# --- SIGTERM while a System command runs: ends the program, terminal back --
start_fault_menu sigterm-in-command "$FIXTURES/fault_menu.mnu" "Vikavalikko"
send 4
wait_for "komento-alkoi" || check_failed "sigterm-in-command: the command did not start"
kill -TERM "$(cat "$WORK/pid")"
check_restored sigterm-in-command 143 "Vikavalikko"

# --- System values with shell syntax ----------------------------------------------
file_value="x;touch f1 \$(touch f2)\`touch f3\`|touch f4>f5 '\"\\ && touch f6"
assigned_value="a;touch m1|touch m2 \$(touch m3)\`touch m4\`>m5'\"\\"
printf '%s\n' "$file_value" >"$WORK/values.txt"
start_fault_menu values "$FIXTURES/fault_values.mnu" "Tiedostosta"
for item in 1 2 3 4 5; do
    send "$item"
    wait_for_file "$WORK/o$item" || check_failed "values: item $item did not run its command"
done
send 9
check_restored values 0 "Tiedostosta"
expect_output() {
    local file=$1 expected=$2
    [ "$(cat "$WORK/$file")" = "$expected" ] ||
        check_failed "values: $file holds '$(cat "$WORK/$file")', expected '$expected'"
}
expect_output o1 "$file_value"
expect_output o2 "$assigned_value"
expect_output o3 "(v)"
# The script may quote the reference itself; the value is still one word.
expect_output o4 "$file_value"
expect_output o5 "$file_value"
for marker in f1 f2 f3 f4 f5 f6 m1 m2 m3 m4 m5; do
    [ -e "$WORK/$marker" ] && check_failed "values: the marker $marker was made: a value ran as a command"
done

# --- a terminal smaller than 80x25: the top left part, clipped -----------------
PANE_COLUMNS=60 PANE_ROWS=20 start_shell
start_fault_menu small "$FIXTURES/fault_clip.mnu" "Rivi 01"
expected_rows=$(sed -n '2,21p' "$FIXTURES/fault_clip.mnu" | sed 's/^\[\] //; s/|$//' | cut -c1-60)
for ((i = 0; i < 100; i++)); do
    [ "$(screen)" = "$expected_rows" ] && break
    sleep 0.05
done
[ "$(screen)" = "$expected_rows" ] ||
    check_failed "small: the screen is not the clipped menu:
$(diff <(echo "$expected_rows") <(screen))"
# Shrunk to a single cell and back: the same clipped menu again.
tmux_ resize-window -t "$SESSION" -x 1 -y 1
for ((i = 0; i < 100; i++)); do
    [ "$(screen)" = "R" ] && break
    sleep 0.05
done
[ "$(screen)" = "R" ] || check_failed "small: a 1x1 terminal shows '$(screen)'"
tmux_ resize-window -t "$SESSION" -x 60 -y 20
for ((i = 0; i < 100; i++)); do
    [ "$(screen)" = "$expected_rows" ] && break
    sleep 0.05
done
[ "$(screen)" = "$expected_rows" ] ||
    check_failed "small: after 1x1 and back the screen is not the clipped menu:
$(diff <(echo "$expected_rows") <(screen))"
send 1
check_restored small 0 "Rivi 01"

finish "fault tests"
