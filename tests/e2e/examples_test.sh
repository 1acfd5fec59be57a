#!/usr/bin/env bash
# The examples in examples/ run in a real terminal, each from a shell in
# that folder: admin.mnu (a sub-menu and System commands whose output stays
# until Enter), form.mnu (fields edited with I and shown with PF),
# confirm.mnu (every answer of its question leads to its own text) and
# tervetuloa.mnu (saved as UTF-8: its letters and frame show as written).
# After each, the terminal settings are as before. Every example passes
# --check without a finding.
set -u
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin examples valikko-examples- "$@"
EXAMPLES=$(cd "$HERE/../../examples" && pwd)
VALIKKO=$BIN_DIR/valikko

findings=$("$VALIKKO" --check "$EXAMPLES"/*.mnu 2>&1 </dev/null) ||
    { echo "FAIL: --check finds mistakes in the examples:"; echo "$findings"; exit 1; }

command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }
tmux_ new-session -d -s "$SESSION" -x 80 -y 25 -c "$EXAMPLES" \
    "env LANG=C.UTF-8 LC_ALL=C.UTF-8 PS1='$ ' bash --norc --noprofile -i"
send "stty -g > '$WORK/before'" Enter
expect_file "$WORK/before"

# Starts an example by its name; ".mnu" is added by the program.
start_example() {
    send "'$VALIKKO' $1; echo $1-EXIT=\$?" Enter
}

# Waits for the example's end, then compares the terminal settings.
expect_clean_exit() {
    expect_screen "$1-EXIT=0"
    send "stty -g > '$WORK/after-$1'" Enter
    expect_file "$WORK/after-$1"
    cmp -s "$WORK/before" "$WORK/after-$1" ||
        fail "$1 changed the terminal settings: $(cat "$WORK/before") -> $(cat "$WORK/after-$1")"
}

# --- admin.mnu: System output on a cleared screen, kept until Enter.
start_example admin
expect_screen "YLLÄPITO"
expect_screen "1  Levytila (df -h)"
send 1
expect_screen "Filesystem"
expect_screen "Paina Enter:"
screen_lacks "Valitse toiminto:" || fail "df's output is written over the menu"
send Enter
expect_screen "Valitse toiminto:"
send 3
expect_screen "Järjestelmän tiedot:"
send 1
expect_screen "load average"
send Enter
expect_screen "2  Koneen nimi ja ydin (uname -a)"
send 0
expect_screen "Valitse toiminto:"
expect_screen "ret: 0"
send L
expect_clean_exit admin

# --- form.mnu: typed values pass the field's filters and reach the PF line.
start_example form
expect_screen "HENKILÖTIEDOT"
expect_screen "Hei, Matti Meikäläinen! Kotikuntasi on Jyväskylä ja ikäsi 42 vuotta."
send 1
send -l "liisa   virtanen"
send Enter
expect_screen "Hei, Liisa Virtanen! Kotikuntasi on Jyväskylä"
send 2
send -l "oulu"
send Enter
expect_screen "Kotikuntasi on Oulu ja ikäsi 42 vuotta."
send 3
send -l "7"
send Enter
expect_screen "Hei, Liisa Virtanen! Kotikuntasi on Oulu ja ikäsi 7 vuotta."
send L
expect_clean_exit form

# --- confirm.mnu: one row per answer key and the text it leads to.
answers=(
    "K|Asetukset tallennettiin."
    "E|Asetuksia ei tallennettu"
    "Escape|Peruttu: asetukset"
    "Enter|Asetukset tallennettiin."
    "Space|Asetuksia ei tallennettu"
)
start_example confirm
expect_screen "VAHVISTUS"
expect_screen "Asetuksia on muutettu."
wrong=()
for row in "${answers[@]}"; do
    key=${row%%|*}
    text=${row#*|}
    send 1
    expect_screen "Tallennetaanko asetukset?"
    send "$key"
    wait_for "$text" || wrong+=("$key: expected \"$text\", screen: $(screen | sed -n 3p)")
    send 0
    expect_screen "Asetuksia on muutettu."
done
((${#wrong[@]} == 0)) || fail "wrong answers:$(printf '\n  %s' "${wrong[@]}")"
send L
expect_clean_exit confirm

# --- tervetuloa.mnu: a UTF-8 file reads as its code page 437 form.
start_example tervetuloa
expect_screen "╔══════"
expect_screen "║  Tervetuloa valikkoon!"
expect_screen "Hyvää päivää! Tämä valikko on kirjoitettu UTF-8-muodossa:"
expect_screen "ääkköset (ä, ö, å)"
send 1
expect_screen "Tänään on"
send 0
expect_screen "1  Näytä päivämäärä ja kello"
send L
expect_clean_exit tervetuloa
echo "PASS"
