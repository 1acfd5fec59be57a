#!/usr/bin/env bash
# The demo in a real terminal: started without arguments from demo/, it finds
# valikko.mnu by its own name. Opens a sub-menu, edits jono with typed keys,
# answers an application message, sees ret and msg on the status line, exits,
# and the terminal settings are as before.
set -u
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin demo valikko-demo- "$@"
DEMO_DIR=$(cd "$HERE/../../demo" && pwd)

status_shows() { screen | sed -n 25p | grep -qF -- "$1"; }
wait_for_status() { poll status_shows "$1" || fail "status line does not show: $1"; }

command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }
tmux_ new-session -d -s demo -x 80 -y 25 -c "$DEMO_DIR" \
    "env LANG=C.UTF-8 LC_ALL=C.UTF-8 PS1='$ ' bash --norc --noprofile -i"
send "stty -g > '$WORK/before'" Enter
expect_file "$WORK/before"
send "'$BIN_DIR/valikko'; echo EXIT=\$?" Enter

# The framed main menu, with its Finnish title, and the status line.
expect_screen "VALIKKO ─ valikkokielen esittely"
expect_screen "Päävalikko"
expect_screen "╔═══"
wait_for_status "ret: 0"

# The edit menu: jono is edited in place, the first typed key replaces it.
send 4
expect_screen "Kenttien muokkaus: I-komento"
send 1
send -l "moikka"
expect_screen "jono:   moikka"
send Left Left BSpace Enter
wait_for_status "jono: moika"

# An application action shows a message; its answer lands in ret and msg.
send 0
expect_screen "Sovelluksen toiminnot"
send 1
expect_screen "Sovelluksen toiminnot (paluuarvo"
send 1
expect_screen "Talletetaanko muutokset?"
expect_screen "Toiminto: Talletus"
send E
wait_for_status "ret: 1"
wait_for_status "msg: 1"

# Back and out; the shell gets its terminal back as it was.
send 0
expect_screen "Päävalikko"
send L
expect_screen "EXIT=0"
send "stty -g > '$WORK/after'" Enter
expect_file "$WORK/after"
cmp -s "$WORK/before" "$WORK/after" ||
    fail "terminal settings changed: $(cat "$WORK/before") -> $(cat "$WORK/after")"
echo "PASS"
