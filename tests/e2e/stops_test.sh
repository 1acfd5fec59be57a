#!/usr/bin/env bash
# Stops of the program on a real terminal (tmux, 80x25). SIGTSTP, SIGTTIN and
# SIGTTOU sent with kill, while the menu shows and while a System command
# runs, give the terminal back before the program stops: the settings it had
# before the program, the normal screen. Continued (fg, or SIGCONT where no
# shell saw the stop), the program takes the terminal again and draws the
# whole menu anew, and its keys work. Where nobody can continue it (the
# program exec'd by the session's first process: its process group is
# orphaned) the kernel discards the stop and the menu goes on in raw mode.
# Usage: stops_test.sh BIN_DIR
set -u

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin_terminal stops valikko_stops_ "$@"
needs_programs valikko exit_status

TITLE=Pysaytysvalikko
write_counting_menu "$TITLE"
write_menu_wrapper
start_shell

STOPS=(TSTP TTIN TTOU)

# Raw mode: the settings are not the ones saved before the program.
raw_mode_on() { [ "$(pane_stty)" != "$(cat "$WORK/before")" ]; }

# After a stop: the whole menu drawn anew on its own screen (the alternate
# screen starts empty each time it is entered), raw mode on, and a key
# without Enter counts; $2 is the count the menu shows then.
check_menu_back() {
    local name=$1 count=$2
    wait_for "$TITLE" || check_failed "$name: the menu was not drawn again: $(screen)"
    poll alternate_is 1 || check_failed "$name: not on the alternate screen after the stop"
    raw_mode_on || check_failed "$name: the terminal is not in raw mode after the stop"
    send x
    wait_for "Painettu $count kertaa." || check_failed "$name: a key did not reach the menu: $(screen)"
}

# The shell, which saw the stop, brings the program back with fg; the
# settings and the status are saved again once it ends. With "command" as
# $2 a System command was stopped with it: fg gives the command its screen
# back, and Ctrl+C ends it. Then the menu is back, and key 1 ends it with
# the terminal as it was before fg.
fg_and_end() {
    local name=$1 stopped=${2:-}
    rm -f "$WORK/status2" "$WORK/after2"
    run_in_pane "clear; echo normal-screen-before-fg-$name"
    send -l "fg; echo \$? > '$WORK/status2'; stty -g > '$WORK/after2'"
    send Enter
    if [ "$stopped" = command ]; then
        poll alternate_is 1 || check_failed "$name: fg did not give the command its screen back"
        send C-c
        poll sleep_gone "$SLEEP_TIME" || check_failed "$name: the command's sleep lives on after Ctrl+C"
    fi
    check_menu_back "$name" 1
    send 1
    check_restored "$name-end" 0 "$TITLE" "normal-screen-before-fg-$name" "$WORK/status2" "$WORK/after2"
}

# --- sent to the program alone, under exit_status: no shell sees the stop
# or touches the terminal, so what is on it is what the program left
for signal in "${STOPS[@]}"; do
    name="$signal-alone"
    start_menu "$name" "$TITLE" "$WORK/menu.mnu"
    pid=$(cat "$WORK/pid")
    kill -s "$signal" "$pid"
    poll process_stopped "$pid" || check_failed "$name: the program did not stop"
    [ "$(pane_stty)" = "$(cat "$WORK/before")" ] || check_failed "$name: stty -g differs while stopped"
    poll alternate_is 0 || check_failed "$name: still on the alternate screen while stopped"
    kill -CONT "$pid"  # what fg does for a job that keeps the terminal
    check_menu_back "$name" 1
    send 1
    check_restored "$name" 0 "$TITLE"
done

# --- the shell's own job: the shell sees the stop (status 128 + the signal)
# and goes on with its command list; fg brings the menu back
for signal in "${STOPS[@]}"; do
    name="$signal-fg"
    start_in_pane "$name" "sh '$WORK/run_menu.sh' '$WORK/menu.mnu'" "$TITLE"
    poll test -s "$WORK/pid" || check_failed "$name: the program did not start"
    kill -s "$signal" "$(cat "$WORK/pid")"
    check_restored "$name" $((128 + $(kill -l "$signal"))) "$TITLE"
    fg_and_end "$name"
done

# --- while a System command runs: the command stops and the program's group
# with it, by the signal sent; fg gives the command its screen again, and
# once Ctrl+C has ended it the menu is back
for signal in "${STOPS[@]}"; do
    name="$signal-in-command"
    start_menu "$name" "$TITLE" "$WORK/menu.mnu"
    send s
    wait_for "komento-alkoi" || check_failed "$name: the command did not start"
    poll sleep_runs "$SLEEP_TIME" || check_failed "$name: no sleep runs"
    kill -s "$signal" "$(cat "$WORK/pid")"
    check_restored "$name" $((128 + $(kill -l "$signal"))) "$TITLE"
    process_stopped "$(cat "$WORK/pid")" || check_failed "$name: the program itself is not stopped"
    fg_and_end "$name" command
done

# --- continued into the background (bg) the program leaves the terminal to
# the shell: a stop there (a read from the background, here sent with kill)
# changes nothing on it, and fg still brings the menu back
name=ttin-after-bg
start_in_pane "$name" "sh '$WORK/run_menu.sh' '$WORK/menu.mnu'" "$TITLE"
poll test -s "$WORK/pid" || check_failed "$name: the program did not start"
send C-z
check_restored "$name" 148 "$TITLE"
run_in_pane "bg"
poll raw_mode_on || check_failed "$name: the shell's prompt did not come back"  # its line editor's modes
shell_terminal="$(pane_stty) $(pane_flag cursor_x),$(pane_flag cursor_y) $(pane_flag alternate_on)"
kill -TTIN "$(cat "$WORK/pid")"
poll process_stopped "$(cat "$WORK/pid")" || check_failed "$name: the program did not stop"
after_stop="$(pane_stty) $(pane_flag cursor_x),$(pane_flag cursor_y) $(pane_flag alternate_on)"
[ "$after_stop" = "$shell_terminal" ] ||
    check_failed "$name: the stop changed the shell's terminal: '$shell_terminal' became '$after_stop'"
fg_and_end "$name"

# A command stopped with Ctrl+Z and continued by bg cannot have the terminal:
# the program stops again before it takes it for the command, until fg.
name=command-after-bg
start_menu "$name" "$TITLE" "$WORK/menu.mnu"
send s
wait_for "komento-alkoi" || check_failed "$name: the command did not start"
poll sleep_runs "$SLEEP_TIME" || check_failed "$name: no sleep runs"
send C-z
check_restored "$name" 148 "$TITLE"
run_in_pane "bg"
poll process_stopped "$(cat "$WORK/pid")" || check_failed "$name: the program did not stop again"
alternate_is 0 || check_failed "$name: the command's screen came on in the background"
fg_and_end "$name" command

# --- exec'd by the session's first process: the process group is orphaned,
# the kernel discards each stop, and the menu goes on in raw mode on its own
# screen, drawn anew
rm -f "$WORK/pid" "$WORK/how"
tmux_ set-option -g remain-on-exit on
tmux_ new-session -d -s orphaned -x 80 -y 25 -c "$WORK" \
    "env -i PATH=/usr/bin:/bin HOME=$WORK LANG=C.UTF-8 TERM=screen sh -c \"stty -g > '$WORK/before'; exec '$EXIT_STATUS' '$WORK/how' sh '$WORK/run_menu.sh' '$WORK/menu.mnu'\""
SESSION=orphaned
wait_for "$TITLE" || check_failed "orphaned: the menu did not start"
poll test -s "$WORK/pid" || check_failed "orphaned: the program did not start"
count=0
for stop in C-z "${STOPS[@]}"; do
    cases=$((cases + 1))
    count=$((count + 1))
    if [ "$stop" = C-z ]; then
        send C-z
    else
        kill -s "$stop" "$(cat "$WORK/pid")"
    fi
    check_menu_back "orphaned-$stop" "$count"
done
send 1
poll test -s "$WORK/how" || check_failed "orphaned: the program did not end"
[ "$(cat "$WORK/how")" = "exit 0" ] || check_failed "orphaned: the program ended by '$(cat "$WORK/how")'"
poll alternate_is 0 || check_failed "orphaned: the alternate screen was not left at the end"

finish "stop tests"
