#!/bin/bash
# The terminal console in a real terminal (tmux, 80x25): keys typed give the
# right codes, CP437 glyphs show as themselves, and the terminal settings
# come back after every way the program can end.
# Usage: terminal_test.sh BIN_DIR
set -u

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin_terminal test valikko_terminal_ "$@"
KEYECHO="$BIN_DIR/keyecho"
[ -x "$KEYECHO" ] && [ -x "$EXIT_STATUS" ] || { echo "FAIL: $KEYECHO or $EXIT_STATUS not built"; exit 1; }

# Starts keyecho in the pane with the settings saved first; the shell
# records its exit status and the settings afterwards, exit_status how it
# ended.
start_keyecho() {
    local name=$1 input=${2:-} command=${3:-}
    rm -f "$WORK/pid" "$WORK/status" "$WORK/after" "$WORK/how"
    run_in_pane "stty -g > '$WORK/before'; clear"
    send -l "$input '$EXIT_STATUS' '$WORK/how' '$KEYECHO' '$WORK/pid' $command; echo \$? > '$WORK/status'; stty -g > '$WORK/after'"
    send Enter
    wait_for_file "$WORK/pid" || check_failed "$name: keyecho did not start"
    wait_for "n=0 last=0000" || check_failed "$name: keyecho did not draw its screen"
}

# Checks the exit status and that the terminal settings are as before.
check_end() {
    local name=$1 expected_status=$2
    wait_for_file "$WORK/after" || { check_failed "$name: keyecho did not end"; return; }
    local status
    status=$(cat "$WORK/status")
    [ "$status" = "$expected_status" ] || check_failed "$name: exit status $status, expected $expected_status"
    if [ "$expected_status" -gt 128 ] && [ "$expected_status" -ne 148 ]; then
        [ "$(cat "$WORK/how" 2>/dev/null)" = "signal $((expected_status - 128))" ] ||
            check_failed "$name: ended by '$(cat "$WORK/how" 2>/dev/null)', not by signal $((expected_status - 128))"
    fi
    cmp -s "$WORK/before" "$WORK/after" ||
        check_failed "$name: stty -g differs: before $(cat "$WORK/before"), after $(cat "$WORK/after")"
    screen | grep -qE "n=[0-9]+ last=[0-9A-F]{4}" && check_failed "$name: the menu screen is still shown (alternate screen not left)"
}

start_shell

# --- keys and glyphs -----------------------------------------------------
start_keyecho keys
screen=$(screen)
for glyph in "päivä ja yö ÄÖ" "╔══╗ keyecho" "raw←[31mcontrol"; do
    grep -qF -- "$glyph" <<<"$screen" || check_failed "glyphs: '$glyph' not shown; screen: $screen"
done

count=0
check_key() {
    local name=$1 code=$2
    shift 2
    send "$@"
    count=$((count + 1))
    wait_for "n=$count last=$code" ||
        check_failed "key $name: expected $code, screen shows: $(screen | grep -F 'n=')"
}
check_key Up 4800 Up
check_key Down 5000 Down
check_key Left 4B00 Left
check_key Right 4D00 Right
check_key Home 4700 Home
check_key End 4F00 End
check_key Del 5300 DC
check_key Backspace 0008 BSpace
check_key Ctrl+Backspace 007F -H 08
check_key Alt+Backspace 0E00 M-BSpace
check_key Esc 001B Escape
check_key F1 3B00 F1
check_key ä 0084 -l ä
check_key ö 0094 -l ö
check_key Enter 000D Enter
check_key Alt+x 2D00 M-x
send q
check_end "normal end" 0

# --- Ctrl+C --------------------------------------------------------------
start_keyecho ctrl-c
send C-c
check_end "Ctrl+C" 130

# --- SIGTERM -------------------------------------------------------------
start_keyecho sigterm
kill -TERM "$(cat "$WORK/pid")"
check_end "SIGTERM" 143

# --- SIGHUP --------------------------------------------------------------
start_keyecho sighup
kill -HUP "$(cat "$WORK/pid")"
check_end "SIGHUP" 129

# --- SIGQUIT -------------------------------------------------------------
start_keyecho sigquit
send -H 1c
check_end "SIGQUIT" 131

# --- a crash signal: the terminal is restored, then the signal kills -----
start_keyecho sigsegv
kill -SEGV "$(cat "$WORK/pid")"
check_end "SIGSEGV" 139

# --- input that ends -----------------------------------------------------
start_keyecho "closed input" "sleep 1 |"
check_end "closed input" 0

# --- Ctrl+Z and resume: raw mode again and the screen redrawn -------------
# The shell goes on with the command list once keyecho stops, so the
# settings are saved while it is stopped (status 148 = 128 + SIGTSTP).
start_keyecho ctrl-z
send C-z
# The shell sees the stop of exit_status at once; keyecho stops once it has
# given the terminal back, and the settings are read again then.
poll process_stopped "$(cat "$WORK/pid")" || check_failed "Ctrl+Z: keyecho did not stop"
wait_for_file "$WORK/after" && run_in_pane "stty -g > '$WORK/after'"
check_end "Ctrl+Z" 148
run_in_pane "clear"
send -l "fg"
send Enter
wait_for "päivä ja yö" || check_failed "Ctrl+Z: screen not redrawn on resume"
count=0
check_key "Left after resume" 4B00 Left
send q
wait_for "keyecho ended" || check_failed "after Ctrl+Z: keyecho did not end"
run_in_pane "stty -g > '$WORK/after'"
cmp -s "$WORK/before" "$WORK/after" || check_failed "after Ctrl+Z: stty -g differs: before $(cat "$WORK/before"), after $(cat "$WORK/after")"

# --- a shell command runs in the terminal's own mode, raw mode comes back -
# The command's output shows while it runs; afterwards the screen is painted
# again in full, so nothing of the output stays between the program's texts.
start_keyecho shell "" "'stty -g > $WORK/during; echo shell-\"\"output; sleep 1'"
send s
wait_for "shell-output" || check_failed "shell: the command's output is not shown"
wait_for_file "$WORK/during" || check_failed "shell: the command did not run"
cmp -s "$WORK/before" "$WORK/during" || check_failed "shell: the command did not get the cooked terminal"
wait_gone "shell-output" || check_failed "shell: the command's output stays on the screen"
wait_for "n=1 last=0073" || check_failed "shell: the screen is not painted again after the command"
count=1
check_key "Left after a shell command" 4B00 Left
send q
check_end "after a shell command" 0

# --- a smaller terminal shows the top left part, clipped, never wrapped ---
full_row="01234567890123456789012345678901234567890123456789012345678901234567890123456789"
start_keyecho resize
tmux_ resize-window -t test -x 40 -y 10
wait_for "n=0" || check_failed "resize: screen lost"
for ((i = 0; i < 100; i++)); do
    [ "$(screen | sed -n 9p)" = "${full_row:0:40}" ] && break
    sleep 0.05
done
[ "$(screen | sed -n 9p)" = "${full_row:0:40}" ] || check_failed "resize: row 9 is '$(screen | sed -n 9p)'"
[ -z "$(screen | sed -n 10p | tr -d ' ')" ] || check_failed "resize: the long row wrapped: '$(screen | sed -n 10p)'"
tmux_ resize-window -t test -x 80 -y 25
for ((i = 0; i < 100; i++)); do
    [ "$(screen | sed -n 9p)" = "$full_row" ] && break
    sleep 0.05
done
[ "$(screen | sed -n 9p)" = "$full_row" ] || check_failed "resize back: row 9 is '$(screen | sed -n 9p)'"
send q
check_end "after resizing" 0

# --- every frame is one write(): keyecho flushes once before each of its
# four key reads and once at the end, so the terminal gets at most five
# frame writes (the fixed restore string is not a frame) ------------------
if command -v strace >/dev/null 2>&1 && strace -o /dev/null true 2>/dev/null; then
    rm -f "$WORK/pid" "$WORK/trace"
    run_in_pane "clear"
    send -l "strace -o '$WORK/trace' -e trace=write '$KEYECHO' '$WORK/pid'; echo traced-\"\"end"
    send Enter
    wait_for "n=0 last=0000" || check_failed "strace: keyecho did not start"
    count=0
    check_key "Up (traced)" 4800 Up
    check_key "a (traced)" 0061 a
    check_key "F1 (traced)" 3B00 F1
    send q
    wait_for "traced-end" || check_failed "strace: keyecho did not end"
    frames=$(grep '^write(1,' "$WORK/trace" | grep -v 'keyecho ended' | grep -vc '^write(1, "\\30')
    [ "$frames" -ge 1 ] && [ "$frames" -le 5 ] ||
        check_failed "strace: $frames writes for 5 frames: $(grep '^write(1,' "$WORK/trace" | cut -c1-60)"
else
    echo "note: strace not usable here; the one-write check is left out"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "terminal tests passed"
