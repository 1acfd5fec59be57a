#!/usr/bin/env bash
# The demo in a real terminal: started without arguments from demo/, it finds
# valikko.mnu by its own name. Opens a sub-menu, edits jono with typed keys,
# answers an application message, sees ret and msg on the status line, exits,
# and the terminal settings are as before.
set -u
BIN_DIR=${1:?usage: demo_test.sh BIN_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
DEMO_DIR=$(cd "$HERE/../../demo" && pwd)
SOCKET=valikko-demo-$$
WORK=$(mktemp -d)

tmux_() { tmux -u -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
    tmux_ kill-server 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

screen() { tmux_ capture-pane -p -t demo; }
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
wait_for_file() {
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)); do
        [[ -s $1 ]] && return 0
        sleep 0.05
    done
    fail "timed out waiting for the file $1"
}
status_line() { screen | sed -n 25p; }
wait_for_status() {
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)); do
        status_line | grep -qF -- "$1" && return 0
        sleep 0.05
    done
    fail "status line does not show: $1"
}

command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }
tmux_ new-session -d -s demo -x 80 -y 25 -c "$DEMO_DIR" \
    "env LANG=C.UTF-8 LC_ALL=C.UTF-8 PS1='$ ' bash --norc --noprofile -i"
tmux_ send-keys -t demo "stty -g > '$WORK/before'" Enter
wait_for_file "$WORK/before"
tmux_ send-keys -t demo "'$BIN_DIR/valikko'; echo EXIT=\$?" Enter

# The framed main menu, with its Finnish title, and the status line.
wait_for "VALIKKO"
wait_for "Päävalikko"
wait_for "╔═══"
wait_for_status "ret: 0"

# The edit menu: jono is edited in place, the first typed key replaces it.
tmux_ send-keys -t demo 4
wait_for "Kenttien muokkaus: I-komento"
tmux_ send-keys -t demo 1
tmux_ send-keys -t demo -l "moikka"
wait_for "jono:   moikka"
tmux_ send-keys -t demo Left Left BSpace Enter
wait_for_status "jono: moika"

# An application action shows a message; its answer lands in ret and msg.
tmux_ send-keys -t demo 0
wait_for "Sovelluksen toiminnot"
tmux_ send-keys -t demo 1
wait_for "Sovelluksen toiminnot (paluuarvo"
tmux_ send-keys -t demo 1
wait_for "Talletetaanko muutokset?"
wait_for "Toiminto: Talletus"
tmux_ send-keys -t demo E
wait_for_status "ret: 1"
wait_for_status "msg: 1"

# Back and out; the shell gets its terminal back as it was.
tmux_ send-keys -t demo 0
wait_for "Päävalikko"
tmux_ send-keys -t demo L
wait_for "EXIT=0"
tmux_ send-keys -t demo "stty -g > '$WORK/after'" Enter
wait_for_file "$WORK/after"
cmp -s "$WORK/before" "$WORK/after" ||
    fail "terminal settings changed: $(cat "$WORK/before") -> $(cat "$WORK/after")"
echo "PASS"
