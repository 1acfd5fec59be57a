#!/usr/bin/env bash
# An application outside this tree builds against an installed prefix alone,
# and runs. The example application installed under share/doc/valikko/examples/app
# is copied out and built twice: with CMake (find_package(valikko)) and with
# the one-line c++ command and pkg-config. Each build must find the package,
# the headers and the libraries in the prefix and nothing in the source or
# build tree, and libtinfo, when the engine links it, where the package and
# valikko.pc say: the CMake package finds it itself (and stops with a reason
# where it is missing), valikko.pc requires ncurses' tinfo.pc. Each program is its own (run_app_program): its name and
# version in --help, --version and its diagnostics, its option --step beside
# the engine's, and --check against its own functions. Each program is then
# driven in tmux (one with --step): a key calls an application function that
# changes a variable the menu shows, a message is answered, the run ends on
# the application's request and the terminal is as before.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$HERE/lib.sh"
install_start "$@"
command -v tmux >/dev/null || die "tmux is not installed"
command -v pkg-config >/dev/null || die "pkg-config is not installed"

PREFIX=$WORK/prefix
install_into "$PREFIX"
APP_SOURCE=$PREFIX/share/doc/valikko/examples/app

# Fails when a file names the source or build tree.
expect_no_tree_paths() {
    local file=$1 what=$2
    if grep -qF -e "$SOURCE_DIR" -e "$BUILD_DIR" "$file"; then
        die "$what names the source or build tree: $(grep -F -e "$SOURCE_DIR" -e "$BUILD_DIR" "$file" | head -3)"
    fi
}

# Fails unless the project's headers the compiler read (listed by -M in
# FILE) are the installed ones.
expect_installed_headers() {
    local file=$1 what=$2 read
    read=$(tr -d '\\' <"$file" | tr ' ' '\n' | grep -E '/(valikko|mjonot)\.h$' | sort -u | tr '\n' ' ')
    [[ $read == "$PREFIX/include/valikko/mjonot.h $PREFIX/include/valikko/valikko.h " ]] ||
        die "$what read the headers: $read"
    expect_no_tree_paths "$file" "$what"
}

# Fails unless the archives the linker used (listed by --trace in FILE) are
# the installed ones.
expect_installed_archives() {
    local file=$1 what=$2 used
    used=$(grep -oE '[^ ()]*lib(valikko|mjonot)\.a' "$file" | sort -u | tr '\n' ' ')
    [[ $used == "$PREFIX/$LIBDIR/libmjonot.a $PREFIX/$LIBDIR/libvalikko.a " ]] ||
        die "$what linked the archives: $used"
}

# --- With CMake -------------------------------------------------------------

CMAKE_APP=$WORK/cmake-app
cp -r "$APP_SOURCE" "$CMAKE_APP"
cmake -S "$CMAKE_APP" -B "$CMAKE_APP/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra" -DCMAKE_EXE_LINKER_FLAGS="-Wl,--trace" \
    >"$WORK/cmake-configure.log" 2>&1 || die "configuring the example failed: $(cat "$WORK/cmake-configure.log")"
found_at=$(sed -n 's/^valikko_DIR:PATH=//p' "$CMAKE_APP/build/CMakeCache.txt")
[[ $found_at == "$PREFIX/$LIBDIR/cmake/valikko" ]] || die "find_package(valikko) found: $found_at"
cmake --build "$CMAKE_APP/build" -- VERBOSE=1 >"$WORK/cmake-build.log" 2>&1 ||
    die "building the example with CMake failed: $(cat "$WORK/cmake-build.log")"
if grep -q 'warning:' "$WORK/cmake-build.log"; then die "the example builds with warnings: $(grep 'warning:' "$WORK/cmake-build.log")"; fi
expect_no_tree_paths "$CMAKE_APP/build/compile_commands.json" "the CMake compile command"
expect_installed_headers "$(find "$CMAKE_APP/build" -name 'laskuri.cpp.o.d')" "the CMake build"
expect_installed_archives "$WORK/cmake-build.log" "the CMake build"

TINFO_LINKS=$(cache_value VALIKKO_TINFO_LINKS)
if [[ -n $TINFO_LINKS ]]; then
    tinfo=$(sed -n 's/^VALIKKO_TINFO_LIBRARY:[A-Z]*=//p' "$CMAKE_APP/build/CMakeCache.txt")
    [[ -f $tinfo ]] || die "the CMake package found no libtinfo: '$tinfo'"
    grep -qF -- "$tinfo" "$WORK/cmake-build.log" ||
        die "the CMake build did not link the libtinfo the package found ($tinfo)"
    # Where no library can be found, the package says why it is not found.
    cmake -S "$CMAKE_APP" -B "$WORK/cmake-no-tinfo" -DCMAKE_PREFIX_PATH="$PREFIX" \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
        -DCMAKE_FIND_ROOT_PATH="$WORK/nothing" -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
        >"$WORK/cmake-no-tinfo.log" 2>&1 && die "find_package(valikko) was found without libtinfo"
    tr -s ' \n' ' ' <"$WORK/cmake-no-tinfo.log" |
        grep -qF "the engine links ncurses' libtinfo, which is not found (Debian's $(cache_value VALIKKO_TINFO_PACKAGE) holds it)" ||
        die "without libtinfo find_package(valikko) says: $(cat "$WORK/cmake-no-tinfo.log")"
fi

# --- With pkg-config ----------------------------------------------------------

PC_APP=$WORK/pc-app
cp -r "$APP_SOURCE" "$PC_APP"
export PKG_CONFIG_PATH=$PREFIX/$LIBDIR/pkgconfig
[[ $(pkg-config --variable=prefix valikko) == "$PREFIX" ]] ||
    die "pkg-config finds valikko in $(pkg-config --variable=prefix valikko)"
# The libraries are static: a plain --libs and --libs --static both give
# libtinfo, which ncurses' own tinfo.pc describes where it is installed.
if [[ -n $TINFO_LINKS ]]; then
    for flags in --libs "--libs --static"; do
        # shellcheck disable=SC2086
        [[ " $(pkg-config $flags valikko) " == *" -ltinfo "* ]] ||
            die "pkg-config $flags valikko gives: $(pkg-config $flags valikko)"
    done
    if pkg-config --exists tinfo; then
        pkg-config --print-requires valikko | grep -qx tinfo ||
            die "valikko.pc does not require tinfo: $(cat "$PKG_CONFIG_PATH/valikko.pc")"
    fi
fi
# The command of the README, then the same flags once more to list what the
# compiler and the linker read. pkg-config's output is split into words.
# shellcheck disable=SC2046
(cd "$PC_APP" && c++ -std=c++17 -Wall -Wextra -o laskuri laskuri.cpp $(pkg-config --cflags --libs valikko)) \
    >"$WORK/pc-build.log" 2>&1 || die "the one-line build failed: $(cat "$WORK/pc-build.log")"
[[ -s $WORK/pc-build.log ]] && die "the one-line build printed: $(cat "$WORK/pc-build.log")"
# shellcheck disable=SC2046
(cd "$PC_APP" && c++ -std=c++17 -M laskuri.cpp $(pkg-config --cflags valikko)) >"$WORK/pc-headers" ||
    die "listing the headers of the one-line build failed"
expect_installed_headers "$WORK/pc-headers" "the one-line build"
# shellcheck disable=SC2046
(cd "$PC_APP" && c++ -std=c++17 -o /dev/null laskuri.cpp $(pkg-config --cflags --libs valikko) -Wl,--trace) \
    >"$WORK/pc-link" 2>&1 || die "linking the one-line build again failed"
expect_installed_archives "$WORK/pc-link" "the one-line build"
unset PKG_CONFIG_PATH

# --- The application's own program -------------------------------------------

APP_VERSION=$(sed -n 's/^const char PROGRAM_VERSION\[\] = "\(.*\)";$/\1/p' "$APP_SOURCE/laskuri.cpp")
[[ -n $APP_VERSION ]] || die "laskuri.cpp names no PROGRAM_VERSION"

# Runs the program in DIR with the arguments: OUT, ERR and STATUS.
run_app() {
    local dir=$1
    shift
    (cd "$dir" && ./laskuri "$@") </dev/null >"$WORK/out" 2>"$WORK/err"
    STATUS=$?
    OUT=$(cat "$WORK/out")
    ERR=$(cat "$WORK/err")
}

# Each bad command line: the first line on standard error, then the pointer
# to --help; status 64 and nothing on standard output.
BAD_COMMAND_LINES=(
    "--nosuch|laskuri: unknown option '--nosuch'"
    "--step|laskuri: option '--step' needs an argument"
    "--step x|laskuri: --step needs a whole number from 1 to 1000, not 'x'"
    "--step 0|laskuri: --step needs a whole number from 1 to 1000, not '0'"
    "--step 1001|laskuri: --step needs a whole number from 1 to 1000, not '1001'"
    "--step=5x|laskuri: --step needs a whole number from 1 to 1000, not '5x'"
)

expect_own_program() {
    local dir=$1 what=$2 row args said
    run_app "$dir" --help
    [[ $STATUS -eq 0 && -z $ERR ]] || die "$what: --help ended with $STATUS: $ERR"
    [[ $(head -1 <<<"$OUT") == "Usage: laskuri [OPTION]... [--] [SCRIPT]" ]] ||
        die "$what: --help starts: $(head -1 <<<"$OUT")"
    grep -qE '^  --step N +key 1 adds N to the counter' <<<"$OUT" ||
        die "$what: --help does not list --step: $OUT"
    grep -qE '^  --check ' <<<"$OUT" || die "$what: --help does not list the engine's options"
    said=$(LC_ALL=C awk 'length > 80' <<<"$OUT")
    [[ -z $said ]] || die "$what: --help has lines over 80 columns: $said"

    run_app "$dir" --version
    [[ $STATUS -eq 0 && $OUT == "laskuri $APP_VERSION" ]] ||
        die "$what: --version gives '$OUT' (status $STATUS), not 'laskuri $APP_VERSION'"

    for row in "${BAD_COMMAND_LINES[@]}"; do
        read -ra args <<<"${row%%|*}"
        run_app "$dir" "${args[@]}"
        [[ $STATUS -eq 64 ]] || die "$what: laskuri ${row%%|*} ended with $STATUS, not 64"
        [[ -z $OUT ]] || die "$what: laskuri ${row%%|*} printed on standard output: $OUT"
        [[ $ERR == "${row#*|}"$'\n'"Try 'laskuri --help' for more information." ]] ||
            die "$what: laskuri ${row%%|*} said: $ERR"
    done

    # Checked against its own table: clean; a misspelt action is found, and
    # without the note that sends valikko's users to the application.
    run_app "$dir" --check laskuri.mnu
    [[ $STATUS -eq 0 && -z $OUT && -z $ERR ]] ||
        die "$what: --check laskuri.mnu ended with $STATUS: $OUT$ERR"
    sed 's/|Kasvata$/|Kasvta/' "$dir/laskuri.mnu" >"$dir/typo.mnu"
    run_app "$dir" --check typo.mnu
    [[ $STATUS -eq 1 && $OUT =~ ^typo\.mnu:[0-9]+:\ warning:\ no\ application\ function\ Kasvta\ for\ the\ action$ ]] ||
        die "$what: --check of a misspelt action ended with $STATUS: $OUT$ERR"
    rm -f "$dir/typo.mnu"
}

expect_own_program "$CMAKE_APP/build" "the CMake build"
expect_own_program "$PC_APP" "the one-line build"
# The engine's own program knows the demo's functions only, and says where
# the application's are checked.
"$PREFIX/bin/valikko" --check "$PC_APP/laskuri.mnu" </dev/null >"$WORK/out" 2>&1
grep -q "no application function Kasvata for the action (an application's own program checks" "$WORK/out" ||
    die "valikko --check laskuri.mnu says: $(cat "$WORK/out")"

# --- Both programs in a terminal ---------------------------------------------

SESSION=app
# shellcheck source=../e2e/lib.sh
source "$HERE/../e2e/lib.sh"
SOCKET=valikko-app-$$  # the socket of tmux_ in ../e2e/lib.sh

menu_line_shows() { screen | grep -qE -- "$1"; }
expect_menu_line() { poll menu_line_shows "$1" || fail "the screen has no line like: $1"; }

# Drives the program in DIR (its script is beside it) through one run, with
# --step STEP when it is given.
drive() {
    local dir=$1 step=${2:-} by=${2:-1} option=
    [[ -n $step ]] && option=" --step $step"
    tmux_ kill-server >/dev/null 2>&1
    rm -f "$WORK/before" "$WORK/after"
    new_session -d -s "$SESSION" -x 80 -y 25 -c "$dir" \
        "env LANG=C.UTF-8 LC_ALL=C.UTF-8 PS1='$ ' bash --norc --noprofile -i"
    send "stty -g > '$WORK/before'" Enter
    expect_file "$WORK/before"
    send "clear; ./laskuri$option; echo EXIT=\$?" Enter

    expect_screen "LASKURI  valikko-moottorin esimerkkisovellus"
    expect_menu_line "Laskurin arvo: 0$"
    expect_screen "2  Näytä tervehdys"

    # Kasvata: the application adds its step to the variable the menu shows.
    send 1
    expect_menu_line "Laskurin arvo: $by$"
    send 1
    expect_menu_line "Laskurin arvo: $((2 * by))$"

    # Tervehdi: a message with the application's arguments; the answer E
    # (1) goes to ret and msg, and the application keeps it in palaute.
    send 2
    expect_screen "Hei, Maailma! Laskurin arvo on $((2 * by))."
    expect_screen "Piristikö tämä päivääsi?"
    send E
    expect_menu_line "Palaute: ei$"
    expect_menu_line "Paluuarvo: 1 +Viestin vastaus: 1$"
    send 2
    expect_screen "Hei, Maailma!"
    send K
    expect_menu_line "Palaute: kyllä$"
    expect_menu_line "Paluuarvo: 0 +Viestin vastaus: 0$"

    # Lopeta: E keeps the program running, K ends it.
    send L
    expect_screen "Lopetetaanko?"
    send E
    wait_gone "Lopetetaanko?" || fail "the question stays after E"
    expect_menu_line "Laskurin arvo: $((2 * by))$"
    send L
    expect_screen "Lopetetaanko?"
    send K
    expect_screen "EXIT=0"
    send "stty -g > '$WORK/after'" Enter
    expect_file "$WORK/after"
    cmp -s "$WORK/before" "$WORK/after" ||
        fail "terminal settings changed: $(cat "$WORK/before") -> $(cat "$WORK/after")"
}

drive "$CMAKE_APP/build"
drive "$PC_APP" 25

echo "PASS"
