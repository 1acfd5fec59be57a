#!/usr/bin/env bash
# Ways a run ends or starts that go past the console's owner, in a real
# terminal (tmux, 80x25): an application function that calls exit(), and a
# program started in the background, which waits for `fg` before it takes
# the terminal. After each the user's terminal is as it was.
# Usage: app_endings_test.sh BIN_DIR
set -u

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin_terminal app_endings valikko_app_endings_ "$@"
needs_programs valikko exit_app

cat >"$WORK/menu.mnu" <<EOF2
[] @Clear@Sovellusvalikko
1 Lopeta exit()-kutsulla|1|Lopeta
2 Lopetus|2|@Exit@
3 Tila|3|@System stty -g > '$WORK/command_modes'@
EOF2
start_shell

# --- exit() inside an application function
start_in_pane exit "'$BIN_DIR/exit_app' '$WORK/menu.mnu'" "Sovellusvalikko"
send 1
check_restored exit 3 "Sovellusvalikko"

# --- started in the background: stopped before touching the terminal,
# then brought to the foreground. It starts once the shell's line editor
# has the terminal again: the modes it has then are not the user's, which
# a command and the end get.
cases=$((cases + 1))
# The first case's files must not stand for this one's.
rm -f "$WORK/pid" "$WORK/status" "$WORK/after" "$WORK/how"
run_in_pane "stty -g > '$WORK/before'; clear; echo normal-screen-background"
send -l "(sleep 0.5; exec '$VALIKKO' '$WORK/menu.mnu') & echo \$! > '$WORK/pid'"
send Enter
wait_for_file "$WORK/pid" || check_failed "background: the program did not start"
poll process_stopped "$(cat "$WORK/pid")" || check_failed "background: the program did not stop"
alternate_is 0 || check_failed "background: it took the screen from the background"
screen_lacks "Sovellusvalikko" || check_failed "background: the menu is drawn from the background"
send -l "fg; echo \$? > '$WORK/status'; stty -g > '$WORK/after'"
send Enter
wait_for "Sovellusvalikko" || check_failed "background: fg did not bring the menu: $(screen)"
send 3
wait_for_file "$WORK/command_modes" || check_failed "background: the command did not run"
cmp -s "$WORK/before" "$WORK/command_modes" ||
    check_failed "background: the command got the modes $(cat "$WORK/command_modes"), not $(cat "$WORK/before")"
send 2
check_restored background 0 "Sovellusvalikko"

finish app_endings
