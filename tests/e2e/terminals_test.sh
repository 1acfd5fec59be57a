#!/usr/bin/env bash
# What the terminal can do comes from terminfo: GNU screen (no back-colour
# erase) shows the same colours as tmux, blanks included; a terminal that
# cannot address the cursor gets one line on standard error and status 4
# with the terminal untouched; an unknown TERM, or none, is taken for an
# ECMA-48 terminal.
# Usage: terminals_test.sh BIN_DIR
set -u

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin_terminal terminals valikko_terminals_ "$@"
needs_programs valikko exit_status sgr_cells
SGR_CELLS=$BIN_DIR/sgr_cells

# A blue screen with a red and a green piece on its third row.
cat >"$WORK/colours.mnu" <<'EOF'
Colours of blank cells.
[] @C 0x1F@@Clear@Sininen ruutu
1 Lopetus|1|@Exit@
@C 0x4E@Punainen@C 0x2F@   vihrea   |
EOF
expected_colours() {
    local row
    for row in $(seq 0 24); do
        if [ "$row" = 2 ]; then
            printf '11111111222222222%063d\n' 0 | tr 0 4
        else
            printf '%080d\n' 0 | tr 0 4
        fi
    done
}
expected_colours >"$WORK/expected.colours"
write_menu_wrapper

# The background of every cell of the pane, compared with the expected.
check_colours() {
    local name=$1
    tmux_ capture-pane -p -e -N -t "$SESSION" | "$SGR_CELLS" >"$WORK/$name.colours"
    cmp -s "$WORK/expected.colours" "$WORK/$name.colours" ||
        check_failed "$name: the cells' backgrounds differ from a blue screen:
$(diff "$WORK/expected.colours" "$WORK/$name.colours" | head -8)"
}

# --- plain tmux, with the terminal types tmux is used with
for term in screen tmux-256color; do
    start_shell TERM="$term"
    start_menu "tmux-$term" "Punainen" "$WORK/colours.mnu"
    check_colours "tmux-$term"
    send 1
    check_restored "tmux-$term" 0 "Punainen"
done

# --- GNU screen in tmux: erasing fills with its default colours there
if command -v screen >/dev/null 2>&1; then
    cases=$((cases + 1))
    mkdir -m 700 "$WORK/screens"
    printf 'startup_message off\nterm screen\n' >"$WORK/screenrc"
    start_shell SCREENDIR="$WORK/screens" SYSSCREENRC=/dev/null
    send -l "screen -c '$WORK/screenrc' sh '$WORK/run_menu.sh' '$WORK/colours.mnu'; echo screen-\"\"ended"
    send Enter
    wait_for "Punainen" || check_failed "GNU screen: the menu did not show: $(screen)"
    check_colours gnu-screen
    send 1
    wait_for "screen-ended" || check_failed "GNU screen: the program did not end"
else
    echo "note: GNU screen is not installed; its case is left out"
fi

# --- no cursor addressing: a clear line, status 4, nothing sent
start_shell
start_in_pane dumb "TERM=dumb '$VALIKKO' '$WORK/colours.mnu' 2> '$WORK/dumb.err'" "normal-screen-dumb"
check_restored dumb 4 "Punainen"
expected_line="valikko: the terminal 'dumb' cannot show the menu (no cursor addressing)"
[ "$(cat "$WORK/dumb.err")" = "$expected_line" ] ||
    check_failed "dumb: standard error holds '$(cat "$WORK/dumb.err")'"

# --- a TERM without an entry, and none at all: an ECMA-48 terminal, as
# before terminfo was read (tmux's capture does not show the colour of
# what a clear filled, so the colours are not compared)
for term in no-such-terminal ""; do
    name="term-${term:-unset}"
    if [ -n "$term" ]; then
        line="TERM=$term '$EXIT_STATUS' '$WORK/how' sh '$WORK/run_menu.sh' '$WORK/colours.mnu'"
    else
        line="env -u TERM '$EXIT_STATUS' '$WORK/how' sh '$WORK/run_menu.sh' '$WORK/colours.mnu'"
    fi
    start_in_pane "$name" "$line" "Punainen"
    send 1
    check_restored "$name" 0 "Punainen"
done

finish "terminal tests"
