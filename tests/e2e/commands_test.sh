#!/usr/bin/env bash
# The real program in a terminal: colours on the screen, a shell command that
# writes to the screen and reads the keyboard, a value read from a file that
# reaches the shell as one word, and the exit.
set -u
E2E_TMUX_OPTIONS=()
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin e2e valikko-commands- "$@"
SCRIPT=$HERE/../fixtures/cmd_e2e.mnu

command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }
printf '; touch marker\n' >"$WORK/inject.txt"
tmux_ new-session -d -s e2e -x 80 -y 25 -c "$WORK" \
    "'$BIN_DIR/valikko' '$SCRIPT'; echo EXIT=\$?; sleep 60"

# Colours: 0x1E is bright yellow on blue, 0x07 light grey on black.
expect_screen "Sininen teksti"
line=$(tmux_ capture-pane -p -e -t e2e | grep -F Sininen)
before=${line%%Sininen*}
between=${line#*Sininen}
between=${between%%teksti*}
[[ $before == *$'\e['*93* && $before == *44* ]] || fail "no yellow on blue before Sininen: $(printf %q "$line")"
[[ $between == *$'\e['*37* && $between == *40* ]] || fail "no grey on black after Sininen: $(printf %q "$line")"

# A shell command writes to the screen and waits for a line from the keyboard.
send 1
expect_screen "shell-output"
send Enter
expect_screen "ret=0."

# A value read from a file is one quoted word: its ';' starts no command.
# The marker is looked for once the command has ended (the menu has
# painted over its output): a touch after the echo would come later.
send 2
expect_screen "value:; touch marker"
send Enter
wait_gone "value:; touch marker" || fail "the command's output stays after it"
expect_screen "ret=0."
[[ -e $WORK/marker ]] && fail "the value ran as a command"

send q
expect_screen "EXIT=0"
echo "PASS"
