#!/usr/bin/env bash
# Characters in locales other than UTF-8. In a Latin-9 or Latin-1 locale
# (run in GNU screen, which turns the window's Latin bytes into UTF-8 for
# tmux and typed UTF-8 into Latin bytes) the letters go out in the locale's
# set and everything else as ASCII stand-ins; in the C locale (tmux alone)
# only ASCII. Typed bytes are read back through the same set, and the
# load-error line is written in it too.
# Usage: locales_test.sh BIN_DIR
set -u

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin_terminal locales valikko_locales_ "$@"
needs_programs valikko exit_status

# Finnish letters, frame lines, blocks and shades, a half and a smiley; the
# item chosen with Ä (a typed ä is upper-cased) stores a value with an ä.
printf '%b' 'Characters outside UTF-8.\n[v]=ei|10\n[n]=|6\n' \
    '[] @Clear@P\x84\x84valikko \x8e\x99\x8f \x82 \x81\n' \
    '\xc9\xcd\xcd\xbb \xb3 \xba \xc4 \xb0\xb1\xb2\xdb \xab \x01\n' \
    '\x84 Valitse|\x8e|@=v;kyll\x84@\n' \
    'x Laske|X|@++n@\n' \
    '1 Lopetus|1|@Exit@\n' \
    'Arvo @v@, painettu @n@.|\n' >"$WORK/menu.mnu"
write_menu_wrapper

# The menu's text rows as a charset shows them.
expect_rows() {
    local name=$1 letters=$2 frames=$3
    wait_for "$letters" || check_failed "$name: not shown: '$letters'; screen: $(screen)"
    wait_for "$frames" || check_failed "$name: not shown: '$frames'; screen: $(screen)"
}

# Typing: ä chooses its item where the set has it; x counts the keys.
expect_typing() {
    local name=$1 chosen=$2
    send -l "ä"
    send x
    wait_for "painettu 1." || check_failed "$name: the key after ä did not come"
    wait_for "Arvo $chosen," || check_failed "$name: after typing ä the value is not '$chosen': $(screen)"
}

# --- the C locale, in tmux: ASCII only, and a typed UTF-8 ä is no key
start_shell LC_ALL=C
start_menu c-locale "P??valikko ??? ? ?" "$WORK/menu.mnu"
expect_rows c-locale "P??valikko ??? ? ?" "+==+ | | - #### ? ?"
expect_typing c-locale "ei"
send 1
check_restored c-locale 0 "P??valikko ??? ? ?"
start_in_pane c-load-error "'$VALIKKO' '$WORK/nosuch'" "Tiedostoa .mnu ei l?ydy"

# --- Latin-9 and Latin-1, in GNU screen with the window in that set
locales=$WORK/locales
mkdir -p "$locales" "$WORK/screens"
chmod 700 "$WORK/screens"
for set in ISO-8859-15 ISO-8859-1; do
    localedef -i fi_FI -f "$set" "$locales/fi_FI.$set" >/dev/null 2>&1
    [ -e "$locales/fi_FI.$set/LC_CTYPE" ] || { echo "SKIP: no fi_FI.$set locale could be made"; finish "locale tests"; exit 0; }
done
command -v screen >/dev/null 2>&1 || { echo "SKIP: GNU screen is not installed"; finish "locale tests"; exit 0; }

latin_case() {
    local name=$1 set=$2 encoding=$3 half=$4
    cases=$((cases + 1))
    printf 'startup_message off\nterm screen\ndefencoding %s\n' "$encoding" >"$WORK/screenrc"
    start_shell SCREENDIR="$WORK/screens" SYSSCREENRC=/dev/null
    rm -f "$WORK/how"
    send -l "screen -U -c '$WORK/screenrc' env LOCPATH='$locales' LANG=fi_FI.$set '$EXIT_STATUS' '$WORK/how' '$VALIKKO' '$WORK/menu.mnu'; echo screen-\"\"ended"
    send Enter
    expect_rows "$name" "Päävalikko ÄÖÅ é ü" "+==+ | | - #### $half ?"
    expect_typing "$name" "kyllä"
    send 1
    wait_for "screen-ended" || check_failed "$name: the program did not end"
    [ "$(cat "$WORK/how" 2>/dev/null)" = "exit 0" ] || check_failed "$name: ended by '$(cat "$WORK/how" 2>/dev/null)'"
    # The load-error line, in the same set.
    send -l "screen -U -c '$WORK/screenrc' sh -c \"LOCPATH='$locales' LANG=fi_FI.$set '$VALIKKO' '$WORK/nosuch'; sleep 5\""
    send Enter
    wait_for "Tiedostoa .mnu ei löydy" || check_failed "$name: the load-error line is not in the locale's set: $(screen)"
}
latin_case latin-9 ISO-8859-15 iso8859-15 "?"
latin_case latin-1 ISO-8859-1 iso8859-1 "½"

finish "locale tests"
