#!/usr/bin/env bash
# Every way out of the program on a real terminal (tmux, 80x25) gives the
# terminal back: every signal whose default action ends a process, each
# ending it with that signal as its parent sees; a closed pipe and a full
# file, as signals and as write errors; signals that were ignored when the
# program started stay ignored (nohup, '&' in a script); a SIGTERM during a
# System command ends the command first. (Stops: stops_test.sh.)
# Usage: signals_test.sh BIN_DIR
set -u

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin_terminal signals valikko_signals_ "$@"
needs_programs valikko exit_status

write_counting_menu Signaalivalikko
write_menu_wrapper
start_shell

# --- every signal whose default ends the process (SIGPOLL is SIGIO, 29),
# and real-time signals from both ends
for signal in HUP INT QUIT ILL TRAP ABRT BUS FPE USR1 SEGV USR2 PIPE ALRM TERM STKFLT \
    XCPU XFSZ VTALRM PROF 29 PWR SYS RTMIN RTMIN+1 RTMAX-1 RTMAX; do
    number=$signal
    [[ $signal =~ ^[0-9]+$ ]] || number=$(kill -l "$signal")
    name="signal-$number"
    start_menu "$name" "Signaalivalikko" "$WORK/menu.mnu"
    kill -s "$number" "$(cat "$WORK/pid")"
    check_restored "$name" $((128 + number)) "Signaalivalikko"
done

# --- with the controlling terminal there, the screen goes to it: neither a
# pipe to head nor a file that may not grow gets any of it
start_in_pane pipe-to-head "sh '$WORK/run_menu.sh' '$WORK/menu.mnu' | head -c 100 > '$WORK/head.out'; (exit \${PIPESTATUS[0]})" "Signaalivalikko"
send 1
check_restored pipe-to-head 0 "Signaalivalikko"
[ -s "$WORK/head.out" ] && check_failed "pipe-to-head: head got the screen"
start_in_pane file-limit "(ulimit -f 0; exec '$VALIKKO' '$WORK/menu.mnu' > '$WORK/limited.out')" "Signaalivalikko"
send 1
check_restored file-limit 0 "Signaalivalikko"

# --- a closed pipe. Without a terminal to open (a session of its own) the
# screen goes into the pipe; once head has its 100 bytes the next frame
# meets the closed pipe: SIGPIPE, or EPIPE when SIGPIPE is ignored. The
# keys still come from the terminal, in raw mode.
for ignored in no yes; do
    name="closed-pipe-ignored-$ignored"
    trap_line=""
    [ "$ignored" = yes ] && trap_line="trap '' PIPE; "
    start_in_pane "$name" "($trap_line setsid -w '$EXIT_STATUS' '$WORK/how' sh '$WORK/run_menu.sh' '$WORK/menu.mnu' | head -c 100 > '$WORK/head.out'; exit \${PIPESTATUS[0]})" "normal-screen-$name"
    poll test -s "$WORK/head.out" || check_failed "$name: head got nothing"
    send x
    check_restored "$name" 141 "Signaalivalikko"
done

# --- a file at its size limit: SIGXFSZ, or EFBIG when it is ignored
for ignored in no yes; do
    name="file-limit-ignored-$ignored"
    trap_line=""
    [ "$ignored" = yes ] && trap_line="trap '' XFSZ; "
    start_in_pane "$name" "setsid -w '$EXIT_STATUS' '$WORK/how' sh -c \"${trap_line}ulimit -f 0; exec '$VALIKKO' '$WORK/menu.mnu' > '$WORK/limited.out'\"" "normal-screen-$name"
    check_restored "$name" 153 "Signaalivalikko"
done

# --- ignored when the program started: nohup's SIGHUP, and SIGINT and
# SIGQUIT of '&' in a script. Keys come from a FIFO the test writes to.
mkfifo "$WORK/keys.fifo"
ignored_case() {
    local name=$1 line=$2
    shift 2
    start_in_pane "$name" "$line" "normal-screen-$name"
    exec 3<>"$WORK/keys.fifo"  # read-write: opens at once, whether the program has started or not
    wait_for "Signaalivalikko" || check_failed "$name: the menu did not start"
    local signal count=0
    for signal in "$@"; do
        kill -s "$signal" "$(cat "$WORK/pid")"
        # Keys after the signal still reach the program.
        for _ in 1 2; do
            printf x >&3
            count=$((count + 1))
            wait_for "Painettu $count kertaa." || check_failed "$name: no key $count after SIG$signal"
        done
    done
    printf 1 >&3
    exec 3>&-
    check_restored "$name" 0 "Signaalivalikko"
}
ignored_case nohup "nohup sh '$WORK/run_menu.sh' '$WORK/menu.mnu' < '$WORK/keys.fifo' 2>/dev/null" HUP
ignored_case background "sh -c \"sh '$WORK/run_menu.sh' '$WORK/menu.mnu' < '$WORK/keys.fifo' & wait\"" INT QUIT

# --- SIGTERM while a System command runs: the command's process group is
# ended first, and nothing of it lives on
start_menu term-in-command "Signaalivalikko" "$WORK/menu.mnu"
send s
wait_for "komento-alkoi" || check_failed "term-in-command: the command did not start"
poll sleep_runs "$SLEEP_TIME" || check_failed "term-in-command: no sleep runs"
kill -TERM "$(cat "$WORK/pid")"
check_restored term-in-command 143 "Signaalivalikko"
sleep_runs "$SLEEP_TIME" && check_failed "term-in-command: the command's sleep lives on"

finish "signal tests"
