#!/bin/bash
# The terminal console in a real terminal (tmux, 80x25): keys typed give the
# right codes, CP437 glyphs show as themselves, and the terminal settings
# come back after every way the program can end.
# Usage: terminal_test.sh BIN_DIR
set -u

BIN_DIR=${1:?usage: terminal_test.sh BIN_DIR}
KEYECHO="$BIN_DIR/keyecho"

if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIP: tmux is not installed"
    exit 0
fi
if [ ! -x "$KEYECHO" ]; then
    echo "FAIL: $KEYECHO not built"
    exit 1
fi

SOCKET="valikko_terminal_$$"
WORK=$(mktemp -d)
TMUX_CMD=(tmux -u -L "$SOCKET" -f /dev/null)
failures=0

cleanup() {
    "${TMUX_CMD[@]}" kill-server >/dev/null 2>&1
    rm -rf "$WORK" 2>/dev/null || { sleep 0.2; rm -rf "$WORK"; }
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

pane() { "${TMUX_CMD[@]}" capture-pane -p -t test; }

# Waits until the pane shows the text (fixed string) or 10 s pass.
wait_for() {
    local text=$1 i
    for ((i = 0; i < 200; i++)); do
        if pane | grep -qF -- "$text"; then return 0; fi
        sleep 0.05
    done
    return 1
}

# Waits until a file has content.
wait_for_file() {
    local file=$1 i
    for ((i = 0; i < 200; i++)); do
        [ -s "$file" ] && return 0
        sleep 0.05
    done
    return 1
}

send() { "${TMUX_CMD[@]}" send-keys -t test "$@"; }

# Runs a shell command line in the pane and waits for its marker.
run_in_pane() {
    local marker="done-$RANDOM$RANDOM"
    send -l "$1; echo $marker"
    send Enter
    wait_for "$marker" || fail "pane command did not finish: $1"
}

# Starts keyecho in the pane with the settings saved first; the shell
# records its exit status and the settings afterwards.
start_keyecho() {
    local name=$1 input=${2:-}
    rm -f "$WORK/pid" "$WORK/status" "$WORK/after"
    run_in_pane "stty -g > '$WORK/before'; clear"
    send -l "$input '$KEYECHO' '$WORK/pid'; echo \$? > '$WORK/status'; stty -g > '$WORK/after'"
    send Enter
    wait_for_file "$WORK/pid" || fail "$name: keyecho did not start"
    wait_for "n=0 last=0000" || fail "$name: keyecho did not draw its screen"
}

# Checks the exit status and that the terminal settings are as before.
check_end() {
    local name=$1 expected_status=$2
    wait_for_file "$WORK/after" || { fail "$name: keyecho did not end"; return; }
    local status
    status=$(cat "$WORK/status")
    [ "$status" = "$expected_status" ] || fail "$name: exit status $status, expected $expected_status"
    cmp -s "$WORK/before" "$WORK/after" ||
        fail "$name: stty -g differs: before $(cat "$WORK/before"), after $(cat "$WORK/after")"
    pane | grep -qF "n=" && fail "$name: the menu screen is still shown (alternate screen not left)"
}

"${TMUX_CMD[@]}" new-session -d -s test -x 80 -y 25 \
    "env -i PATH=/usr/bin:/bin HOME=$WORK LANG=C.UTF-8 TERM=screen bash --norc --noprofile" ||
    { fail "tmux did not start"; exit 1; }
run_in_pane "PS1='$ '"

# --- keys and glyphs -----------------------------------------------------
start_keyecho keys
screen=$(pane)
for glyph in "päivä ja yö ÄÖ" "╔══╗ keyecho" "raw←[31mcontrol"; do
    grep -qF -- "$glyph" <<<"$screen" || fail "glyphs: '$glyph' not shown; screen: $screen"
done

count=0
check_key() {
    local name=$1 code=$2
    shift 2
    send "$@"
    count=$((count + 1))
    wait_for "n=$count last=$code" ||
        fail "key $name: expected $code, screen shows: $(pane | grep -F 'n=')"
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

# --- input that ends -----------------------------------------------------
start_keyecho "closed input" "sleep 1 |"
check_end "closed input" 0

# --- Ctrl+Z and resume: raw mode again and the screen redrawn -------------
# The shell goes on with the command list once keyecho stops, so the
# settings are saved while it is stopped (status 148 = 128 + SIGTSTP).
start_keyecho ctrl-z
send C-z
check_end "Ctrl+Z" 148
run_in_pane "clear"
send -l "fg"
send Enter
wait_for "päivä ja yö" || fail "Ctrl+Z: screen not redrawn on resume"
count=0
check_key "Left after resume" 4B00 Left
send q
wait_for "keyecho ended" || fail "after Ctrl+Z: keyecho did not end"
run_in_pane "stty -g > '$WORK/after'"
cmp -s "$WORK/before" "$WORK/after" || fail "after Ctrl+Z: stty -g differs"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "terminal tests passed"
