#!/usr/bin/env bash
# --idle-timeout: when no key has come for that long the run ends with
# status 5 and a line on standard error, the terminal restored: at the menu,
# in the field editor (within a second or two of the limit, counted from the
# last key), and while a command runs (its process group is ended; within
# the limit plus the terminal's 8-second step of its input time). Keys
# typed meanwhile keep the run going. Also with keys from a pipe. The bounds
# are generous: the feature is a time.
# Usage: idle_test.sh BIN_DIR
set -u

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin_terminal idle valikko_idle_ "$@"
needs_programs valikko exit_status

TITLE=Odotusvalikko
SLEEP_TIME="30.$$"  # a sleep no other process has
cat >"$WORK/menu.mnu" <<EOF
[n]=|6
[v]=|10
[] @Clear@$TITLE
x Laske|X|@++n@
e Muokkaa|E|@Goto 1,20@@I v@
s Komento|S|@System sleep $SLEEP_TIME@
0 Lopetus|0|@Exit@
Painettu @n@ kertaa.|
EOF
start_shell

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# The menu with an idle time of $2 seconds; the pane writes the time it
# ended (ms) to $WORK/ended, standard error to $WORK/stderr.
start_idle_menu() {
    local name=$1 seconds=$2
    rm -f "$WORK/ended" "$WORK/stderr"
    start_in_pane "$name" \
        "'$BIN_DIR/valikko' --idle-timeout $seconds '$WORK/menu.mnu' 2>'$WORK/stderr'; s=\$?; echo \$((\$(date +%s%N) / 1000000)) > '$WORK/ended'; (exit \$s)" \
        "$TITLE"
}
# The run ended between $2 and $3 ms after $1 (ms), with status 5 and its
# line.
check_idle_end() {
    local name=$1 from=$2 at_least=$3 at_most=$4 seconds=$5
    # poll gives up after 10 s; a command's end may take longer.
    poll test -s "$WORK/ended" || poll test -s "$WORK/ended"
    check_restored "$name" 5 "$TITLE"
    local took=$(($(cat "$WORK/ended" 2>/dev/null || echo 0) - from))
    ((took >= at_least && took <= at_most)) ||
        check_failed "$name: ended $took ms after the last key, not within $at_least..$at_most"
    grep -qxF "valikko: no key for $seconds seconds: the run ends" "$WORK/stderr" ||
        check_failed "$name: standard error: $(cat "$WORK/stderr")"
}

# --- at the menu, counted from the start
name=menu
started=$(now_ms)
start_idle_menu "$name" 2
check_idle_end "$name" "$started" 1900 5000 2

# --- keys at the menu keep it going; the time counts from the last
name=keys-keep-it
start_idle_menu "$name" 3
for count in 1 2 3 4; do
    sleep 1
    send x
    expect_screen "Painettu $count kertaa."
done
last_key=$(now_ms)
check_idle_end "$name" "$last_key" 2500 5500 3

# --- in the field editor, from its last key
name=editor
start_idle_menu "$name" 2
send E
sleep 0.5
send a
last_key=$(now_ms)
check_idle_end "$name" "$last_key" 1500 4000 2

# --- while a command runs: its group is ended, within the limit and the
# terminal's step of 8 seconds (and 2 for SIGHUP to take)
name=command
start_idle_menu "$name" 3
send S
last_key=$(now_ms)
poll sleep_runs "$SLEEP_TIME" || check_failed "$name: the command did not start"
check_idle_end "$name" "$last_key" 2500 16000 3
sleep_runs "$SLEEP_TIME" && check_failed "$name: the command still runs"
end_sleep "$SLEEP_TIME"

tmux_ kill-server >/dev/null 2>&1

# --- keys from a pipe: no terminal, the keys alone count
FEEDER_TIME="31.$$"  # the pipe's writer, which outlives the run
run_piped() {
    local name=$1 keys=$2 at_most=$3
    cases=$((cases + 1))
    local from status took
    from=$(now_ms)
    "$BIN_DIR/valikko" --idle-timeout 2 "$WORK/menu.mnu" < <(printf '%s' "$keys"; exec sleep "$FEEDER_TIME") \
        >/dev/null 2>"$WORK/stderr"
    status=$?
    took=$(($(now_ms) - from))
    [ "$status" = 5 ] || check_failed "$name: status $status, expected 5"
    ((took >= 1900 && took <= at_most)) || check_failed "$name: ended after $took ms"
    grep -qxF "valikko: no key for 2 seconds: the run ends" "$WORK/stderr" ||
        check_failed "$name: standard error: $(cat "$WORK/stderr")"
}
run_piped piped-menu x 5000
run_piped piped-command S 7000
sleep_runs "$SLEEP_TIME" && check_failed "piped-command: the command still runs"
end_sleep "$SLEEP_TIME"
end_sleep "$FEEDER_TIME"

finish idle_test
