#!/usr/bin/env bash
# Full-screen programs under System in a real terminal (tmux, 80x25): less,
# vim, dialog, a command that only prints, one that leaves mouse reporting,
# keypad and other modes on, Ctrl+C and Ctrl+Z inside a command. After each
# the menu is back whole on the alternate screen in its own modes; after the
# end the shell's earlier text is back, on the normal screen, with the
# terminal's settings as before.
# Usage: fullscreen_test.sh BIN_DIR
set -u

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin_terminal fullscreen valikko_fullscreen_ "$@"
needs_tools less vim dialog
needs_programs valikko exit_status

printf 'rivi-yksi\nrivi-kaksi\n' >"$WORK/text.txt"
cat >"$WORK/menu.mnu" <<'EOF'
Full-screen programs under System.
[ret]=|6
[] @Clear@Kokoruutu
1 less|1|@System less text.txt@
2 vim|2|@System vim -u NONE -i NONE -N text.txt@
3 dialog|3|@System dialog --msgbox Viesti 6 30@
4 tulostus|4|@System echo tulostus-rivi; sleep 1@
5 tilat|5|@System printf '\\033[?1000h\\033[?1002h\\033[?1006h\\033[?2004h\\033[?1h\\033=\\033[4h\\033[5;10r'; echo tilat-päällä; sleep 1@
6 keskeytys|6|@System echo keskeytys-alkoi; sleep 30@
q Lopetus|Q|@Exit@
Tila ret=@ret@ valmis.|
EOF
# The menu as it shows: every line of it must be back after a command.
cat >"$WORK/menu.txt" <<'EOF'
Kokoruutu
1 less
2 vim
3 dialog
4 tulostus
5 tilat
6 keskeytys
q Lopetus
Tila ret=0 valmis.
EOF
write_menu_wrapper

# Modes a full-screen program may leave on, as tmux reports them.
MODE_FLAGS='#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}#{mouse_sgr_flag}#{keypad_cursor_flag}#{keypad_flag}#{insert_flag}'

# After a command: the whole menu again, on the alternate screen, in the
# menu's modes (autowrap off, cursor on, none of the command's modes left).
check_menu_back() {
    local name=$1
    poll screen_shows_lines "$WORK/menu.txt" ||
        check_failed "$name: the menu is not back whole: $(screen)"
    local flags
    flags=$(tmux_ display-message -p -t "$SESSION" "#{alternate_on} #{cursor_flag} #{wrap_flag}")
    [ "$flags" = "1 1 0" ] || check_failed "$name: alternate screen, cursor, autowrap are '$flags', expected '1 1 0'"
    flags=$(tmux_ display-message -p -t "$SESSION" "$MODE_FLAGS #{scroll_region_upper} #{scroll_region_lower}")
    [ "$flags" = "0000000 0 24" ] || check_failed "$name: modes left on: '$flags'"
}

# Runs the item of a command, waits for what it shows, ends it with keys.
run_command() {
    local name=$1 item=$2 shown=$3
    shift 3
    send "$item"
    wait_for "$shown" || check_failed "$name: the command did not show '$shown': $(screen)"
    [ "$#" -gt 0 ] && send "$@"
    check_menu_back "$name"
}

start_shell
start_menu fullscreen "Kokoruutu" "$WORK/menu.mnu"
alternate_is 1 || check_failed "start: not on the alternate screen"

run_command less 1 "rivi-kaksi" q
run_command vim 2 "rivi-kaksi" Z Q
run_command print-only 4 "tulostus-rivi"
wait_gone "tulostus-rivi" || check_failed "print-only: the command's output stays over the menu"

# The modes are on while the command runs, and off once the menu is back.
send 5
wait_for "tilat-päällä" || check_failed "modes: the command did not run"
[ "$(pane_flag mouse_any_flag)$(pane_flag keypad_flag)" = 11 ] ||
    check_failed "modes: the command's modes did not come on"
check_menu_back modes
send Up Down
check_menu_back "keys after the modes"

# Ctrl+C reaches the command alone: it ends, the menu goes on.
run_command ctrl-c 6 "keskeytys-alkoi" C-c
# Ctrl+Z in a command stops it and the program; fg continues both.
send 6
wait_for "keskeytys-alkoi" || check_failed "ctrl-z: the command did not start"
send C-z
wait_for_file "$WORK/after" || check_failed "ctrl-z: the program did not stop with the command"
poll process_stopped "$(cat "$WORK/pid")" || check_failed "ctrl-z: the program itself did not stop"
run_in_pane "stty -g > '$WORK/after'"
[ "$(cat "$WORK/status" 2>/dev/null)" = 148 ] || check_failed "ctrl-z: status $(cat "$WORK/status" 2>/dev/null), expected 148"
cmp -s "$WORK/before" "$WORK/after" || check_failed "ctrl-z: stty -g differs while stopped"
alternate_is 0 || check_failed "ctrl-z: still on the alternate screen while stopped"
rm -f "$WORK/status" "$WORK/after"
send -l "fg; echo \$? > '$WORK/status'; stty -g > '$WORK/after'"
send Enter
poll alternate_is 1 || check_failed "ctrl-z: fg did not give the command its screen back"
send C-c
check_menu_back "ctrl-z, fg, ctrl-c"

send q
check_restored fullscreen 0 "Kokoruutu"

# dialog leaves the alternate screen on its own and clears the normal
# screen to draw there (unless --keep-tite), so the normal screen's text is
# not checked after it: the menu's return and the terminal's state are.
start_menu dialog "Kokoruutu" "$WORK/menu.mnu"
run_command dialog 3 "Viesti" Enter
send q
check_restored dialog 0 "Kokoruutu" erased

finish "full-screen tests"
