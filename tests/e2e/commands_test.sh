#!/usr/bin/env bash
# The real program in a terminal: colours on the screen, a shell command that
# writes to the screen and reads the keyboard, a value read from a file that
# reaches the shell as one word, and the exit.
set -u
BIN_DIR=$(cd "${1:?usage: commands_test.sh BIN_DIR}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
SCRIPT=$HERE/../fixtures/cmd_e2e.mnu
SOCKET=valikko-commands-$$
WORK=$(mktemp -d)

tmux_() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
    tmux_ kill-server 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

screen() { tmux_ capture-pane -p -t e2e; }
fail() {
    echo "FAIL: $*"
    echo "--- screen:"
    screen
    exit 1
}
# Polls the screen until it shows the text or the time runs out.
wait_for() {
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.05
    done
    fail "timed out waiting for: $1"
}

command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }
printf '; touch marker\n' >"$WORK/inject.txt"
tmux_ new-session -d -s e2e -x 80 -y 25 -c "$WORK" \
    "'$BIN_DIR/valikko' '$SCRIPT'; echo EXIT=\$?; sleep 60"

# Colours: 0x1E is bright yellow on blue, 0x07 light grey on black.
wait_for "Sininen teksti"
line=$(tmux_ capture-pane -p -e -t e2e | grep -F Sininen)
before=${line%%Sininen*}
between=${line#*Sininen}
between=${between%%teksti*}
[[ $before == *$'\e['*93* && $before == *44* ]] || fail "no yellow on blue before Sininen: $(printf %q "$line")"
[[ $between == *$'\e['*37* && $between == *40* ]] || fail "no grey on black after Sininen: $(printf %q "$line")"

# A shell command writes to the screen and waits for a line from the keyboard.
tmux_ send-keys -t e2e 1
wait_for "shell-output"
tmux_ send-keys -t e2e Enter
wait_for "ret=0."

# A value read from a file is one quoted word: its ';' starts no command.
tmux_ send-keys -t e2e 2
wait_for "value:; touch marker"
[[ -e $WORK/marker ]] && fail "the value ran as a command"
tmux_ send-keys -t e2e Enter
wait_for "ret=0."

tmux_ send-keys -t e2e q
wait_for "EXIT=0"
echo "PASS"
