#!/usr/bin/env bash
# The program in pipelines on a real terminal (tmux, 80x25). The screen goes
# to standard output when it is a terminal, else to the controlling terminal,
# else (no terminal at all) to standard output; keys come from standard
# input, a pipe or a file of keys included, whose end ends the run with
# status 0. Raw mode is set only on a terminal that keys come from.
# Usage: pipes_test.sh BIN_DIR
set -u

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin_terminal pipes valikko_pipes_ "$@"
needs_programs valikko exit_status

cat >"$WORK/menu.mnu" <<'EOF'
A menu that ends on 1 and shows the keys it took.
[n]=|6
[] @Clear@Putkivalikko
1 Lopetus|1|@Exit@
x Laske|X|@++n@
Painettu @n@ kertaa.|
EOF
write_menu_wrapper
start_shell

# --- the screen into a pipe: shown on the terminal, the pipe gets nothing;
# keys still come from the terminal, in raw mode
cases=$((cases + 1))
rm -f "$WORK/piped.out"
start_in_pane piped "'$EXIT_STATUS' '$WORK/how' '$VALIKKO' '$WORK/menu.mnu' | cat > '$WORK/piped.out'" "Putkivalikko"
alternate_is 1 || check_failed "piped: the menu is not on the alternate screen"
[ "$(pane_stty)" != "$(cat "$WORK/before")" ] || check_failed "piped: the keyboard is not in raw mode"
send x
wait_for "Painettu 1 kertaa." || check_failed "piped: a key did not reach the program"
send 1
check_restored piped 0 "Putkivalikko"
[ -s "$WORK/piped.out" ] && check_failed "piped: the pipe got the screen: $(head -c 60 "$WORK/piped.out" | od -c | head -2)"

# --- keys from a pipe, screen into a file: the menu on the terminal, which
# is not put into raw mode; the pipe's end ends the run with status 0
start_in_pane keys-piped "(printf xx; sleep 2) | '$EXIT_STATUS' '$WORK/how' '$VALIKKO' '$WORK/menu.mnu' > '$WORK/file.out'" "Painettu 2 kertaa."
[ "$(pane_stty)" = "$(cat "$WORK/before")" ] || check_failed "keys-piped: the terminal was put into raw mode"
check_restored keys-piped 0 "Putkivalikko"
[ -s "$WORK/file.out" ] && check_failed "keys-piped: the file got the screen"

# --- keys from a file that ends: the run ends at once with status 0
printf 'xxx' >"$WORK/keys.txt"
start_in_pane keys-file "'$EXIT_STATUS' '$WORK/how' '$VALIKKO' '$WORK/menu.mnu' < '$WORK/keys.txt'" "normal-screen-keys-file"
check_restored keys-file 0 "Putkivalikko"

# --- keys from a pipe, Exit chosen: status 0, nothing in the output file
start_in_pane keys-exit "printf 1 | '$EXIT_STATUS' '$WORK/how' '$VALIKKO' '$WORK/menu.mnu' > '$WORK/exit.out'" "normal-screen-keys-exit"
check_restored keys-exit 0 "Putkivalikko"
[ -s "$WORK/exit.out" ] && check_failed "keys-exit: the file got the screen"

# --- no terminal at all (a session of its own): the screen goes to
# standard output, as the file shows
cases=$((cases + 1))
rm -f "$WORK/alone.out"
printf 'xx1' | setsid "$VALIKKO" "$WORK/menu.mnu" >"$WORK/alone.out" 2>&1
status=$?
[ "$status" = 0 ] || check_failed "no terminal: status $status"
grep -qF "Putkivalikko" "$WORK/alone.out" ||
    check_failed "no terminal: the screen did not go to standard output: $(head -c 80 "$WORK/alone.out" | od -c | head -3)"

finish "pipe tests"
