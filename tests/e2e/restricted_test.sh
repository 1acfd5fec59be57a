#!/usr/bin/env bash
# A menu shell (--restricted, or the program started as rvalikko) with real
# programs. On a terminal (tmux, 80x25): less, man and vim started by the
# menu start no shell (less's !, | and v; vim's :! and :sh); Ctrl+Z, SIGTSTP
# and SIGQUIT at the menu leave it running, and a command stopped with
# Ctrl+Z goes on. Without a terminal: the environment a command sees is
# exactly the fixed list whatever the caller's holds; a script the user
# could change, or in a directory the user could change, is refused; the
# current directory's file of the program's name is not used; -c and
# SSH_ORIGINAL_COMMAND run nothing and are logged.
# Usage: restricted_test.sh BIN_DIR
set -u

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin_terminal restricted valikko_restricted_ "$@"
needs_programs valikko exit_status
needs_tools less vim man

TITLE=Rajattuvalikko
MAN_PAGE=$(cd "$HERE/../../docs" && pwd)/valikko.1
seq 1 300 >"$WORK/file.txt"
STOP_SLEEP="3.$$"  # a sleep no other process has
cat >"$WORK/menu.mnu" <<EOF
[n]=|6
[] @Clear@$TITLE
L Less|L|@System less '$WORK/file.txt'@
V Vim|V|@System vim '$WORK/file.txt'@
M Man|M|@System man -l '$MAN_PAGE'@
S Odota|S|@System sleep $STOP_SLEEP; touch '$WORK/slept'@
x Laske|X|@++n@
0 Lopetus|0|@Exit@
Painettu @n@ kertaa.|
EOF
write_menu_wrapper
start_shell

# Every process below $1, one a line.
descendants() {
    local child
    for child in $(pgrep -P "$1"); do
        echo "$child"
        descendants "$child"
    done
}
# Whether a shell runs below a process named $2 (the pager or the editor)
# below the menu, whose process id is $1.
shell_below() {
    local program process
    for program in $(descendants "$1"); do
        [ "$(cat "/proc/$program/comm" 2>/dev/null)" = "$2" ] || continue
        for process in $(descendants "$program"); do
            case $(cat "/proc/$process/comm" 2>/dev/null) in
            sh | dash | bash) return 0 ;;
            esac
        done
    done
    return 1
}
program_below() {
    local process
    for process in $(descendants "$1"); do
        [ "$(cat "/proc/$process/comm" 2>/dev/null)" = "$2" ] && return 0
    done
    return 1
}
menu_pid() { cat "$WORK/pid"; }

# A key the pager must refuse: it says so and starts nothing.
expect_refused_in_pager() {
    local name=$1 pager=$2 key=$3
    send -l "$key"
    wait_for "Command not available" || check_failed "$name: $key was not refused: $(screen)"
    shell_below "$(menu_pid)" "$pager" && check_failed "$name: $key started a shell below $pager"
    send Enter
    wait_gone "Command not available"
}

start_restricted() {
    start_menu "$1" "$TITLE" --restricted --log "$WORK/log.jsonl" "$WORK/menu.mnu"
}

# --- less, and man's pager: !, | and v are not available
for case in less man; do
    name="$case-escapes"
    start_restricted "$name"
    if [ "$case" = less ]; then
        send L
        expect_screen "file.txt"
    else
        send M
        expect_screen "Manual page"
    fi
    poll program_below "$(menu_pid)" less || check_failed "$name: less did not start"
    for key in '!' '|' v; do expect_refused_in_pager "$name" less "$key"; done
    send q
    expect_screen "$TITLE"
    send 0
    check_restored "$name" 0 "$TITLE"
done

# --- vim: :! and :sh run no shell (SHELL=/bin/false puts vim in its
# restricted mode)
name=vim-escapes
start_restricted "$name"
send V
poll program_below "$(menu_pid)" vim || check_failed "$name: vim did not start"
expect_screen "file.txt"
for command in "!touch '$WORK/escaped'" "!sh" "sh"; do
    send -l ":$command"
    send Enter
    wait_for "Press ENTER" || check_failed "$name: :$command was not answered: $(screen)"
    shell_below "$(menu_pid)" vim && check_failed "$name: :$command started a shell below vim"
    send Enter
    wait_gone "Press ENTER"
done
[ -e "$WORK/escaped" ] && check_failed "$name: :!touch ran"
send -l ":q!"
send Enter
expect_screen "$TITLE"
send 0
check_restored "$name" 0 "$TITLE"

# --- Ctrl+Z, SIGTSTP and SIGQUIT at the menu leave it running; a command
# stopped with Ctrl+Z is continued. The menu is the pane's own process, as
# a login shell is the session's: nothing else in its process group to stop.
name=stops-do-nothing
cases=$((cases + 1))
tmux_ kill-session -t "$SESSION" >/dev/null 2>&1
rm -f "$WORK/pid"
new_session -d -s "$SESSION" -x 80 -y 25 -c "$WORK" \
    "exec env -i PATH=/usr/bin:/bin HOME=$WORK LANG=C.UTF-8 TERM=screen sh '$WORK/run_menu.sh' --restricted --log '$WORK/stops.log' '$WORK/menu.mnu'"
expect_screen "$TITLE"
send C-z
send x
expect_screen "Painettu 1 kertaa."
process_stopped "$(menu_pid)" && check_failed "$name: Ctrl+Z stopped the menu"
for signal in TSTP QUIT; do
    kill -s "$signal" "$(menu_pid)"
    send x
done
expect_screen "Painettu 3 kertaa."
process_stopped "$(menu_pid)" && check_failed "$name: SIGTSTP stopped the menu"
send S
poll sleep_runs "$STOP_SLEEP" || check_failed "$name: the command did not start"
send C-z
poll test -e "$WORK/slept" || check_failed "$name: the stopped command was not continued"
expect_screen "$TITLE"
send 0
poll grep -qF '"event":"end"' "$WORK/stops.log" || check_failed "$name: the menu did not end"
grep -qF '"status":0,"reason":"exit"' "$WORK/stops.log" ||
    check_failed "$name: not a plain end: $(tail -1 "$WORK/stops.log")"

tmux_ kill-server >/dev/null 2>&1

# --- Without a terminal: keys from a pipe, the screen to /dev/null

VALIKKO=$BIN_DIR/valikko
# The program's run: $1 the keys, the rest its arguments; stderr in
# $WORK/stderr, the status in $status.
run_keys() {
    local keys=$1
    shift
    printf '%s' "$keys" | "$@" >/dev/null 2>"$WORK/stderr"
    status=$?
}
expect_status() {
    [ "$status" = "$1" ] || check_failed "$2: status $status, expected $1 ($(cat "$WORK/stderr"))"
}
expect_stderr() {
    grep -qF -- "$1" "$WORK/stderr" || check_failed "$2: stderr lacks '$1': $(cat "$WORK/stderr")"
}

# The environment: exactly the list, whatever the caller's holds; the
# line's own assignment and the values on top.
cases=$((cases + 1))
cat >"$WORK/env.mnu" <<EOF
[v]=arvo 1|9
[]
E|E|@System : (v); EDITOR=rnano /usr/bin/env > '$WORK/env.txt'@@Exit@
EOF
run_keys E env -i HOME=/home/op USER=op LOGNAME=op TERM=xterm LANG=C.UTF-8 LC_ALL=C.UTF-8 \
    TZ=UTC LD_PRELOAD=libc.so.6 LD_LIBRARY_PATH=/nowhere BASH_ENV=/nowhere/rc ENV=/nowhere/rc \
    LESSOPEN='|/nowhere/open %s' LESSKEY=/nowhere/k PAGER=/bin/sh MANPAGER=/bin/sh \
    EDITOR=vi VISUAL=vi SHELL=/bin/bash PATH=/nowhere:/usr/bin:/bin IFS=x PS4='$(x)' \
    PYTHONSTARTUP=/nowhere/x.py PERL5OPT=-d GIT_PAGER=/bin/sh \
    "$VALIKKO" --restricted --log "$WORK/env.log" "$WORK/env.mnu"
expect_status 0 environment
cat >"$WORK/env.expected" <<EOF
EDITOR=rnano
HOME=/home/op
LANG=C.UTF-8
LC_ALL=C.UTF-8
LESSSECURE=1
LOGNAME=op
MANPAGER=less
PAGER=less
PATH=/usr/local/bin:/usr/bin:/bin
SHELL=/bin/false
SYSTEMD_PAGERSECURE=1
TERM=xterm
TZ=UTC
USER=op
VALIKKO_VALUE_1=arvo 1
VISUAL=/bin/false
EOF
# PWD is the shell's own.
grep -v '^PWD=' "$WORK/env.txt" | LC_ALL=C sort | diff "$WORK/env.expected" - >"$WORK/env.diff" ||
    check_failed "environment: not exactly the list: $(cat "$WORK/env.diff")"

# -c and SSH_ORIGINAL_COMMAND run nothing, and are logged.
cases=$((cases + 1))
run_keys "" "$VALIKKO" --restricted --log "$WORK/c.log" -c "touch '$WORK/ran-c'"
expect_status 1 "-c"
expect_stderr "refusing to run a command (-c)" "-c"
[ -e "$WORK/ran-c" ] && check_failed "-c: the command ran"
grep -qF '"event":"refused"' "$WORK/c.log" && grep -qF '"what":"-c"' "$WORK/c.log" ||
    check_failed "-c: no refused record: $(cat "$WORK/c.log")"
ln -s "$VALIKKO" "$WORK/rvalikko"
run_keys "" "$WORK/rvalikko" --log "$WORK/c2.log" -c "touch '$WORK/ran-c'"
expect_status 1 "-c as rvalikko"
[ -e "$WORK/ran-c" ] && check_failed "-c as rvalikko: the command ran"

cases=$((cases + 1))
printf '[]\nL|L|@Exit@\n' >"$WORK/plain.mnu"
run_keys L env SSH_ORIGINAL_COMMAND="touch '$WORK/ran-ssh'" \
    "$VALIKKO" --restricted --log "$WORK/ssh.log" "$WORK/plain.mnu"
expect_status 0 SSH_ORIGINAL_COMMAND
[ -e "$WORK/ran-ssh" ] && check_failed "SSH_ORIGINAL_COMMAND: the command ran"
grep -qF '"what":"ssh_original_command"' "$WORK/ssh.log" ||
    check_failed "SSH_ORIGINAL_COMMAND: no refused record: $(cat "$WORK/ssh.log")"
run_keys L env SSH_ORIGINAL_COMMAND=ls "$VALIKKO" --restricted --log /dev/full "$WORK/plain.mnu"
expect_status 1 "SSH_ORIGINAL_COMMAND, an unwritable log"
expect_stderr "cannot write the log: No space left on device" "SSH_ORIGINAL_COMMAND, an unwritable log"

# --check of a menu shell tells the programs that start others.
cases=$((cases + 1))
printf '[]\nV|V|@System vim f@\nR|R|@System rvim f@\n' >"$WORK/check.mnu"
for checker in "$VALIKKO --check --restricted" "$WORK/rvalikko --check"; do
    $checker "$WORK/check.mnu" >"$WORK/check.out" 2>&1
    status=$?
    [ "$status" = 1 ] && [ "$(grep -c warning "$WORK/check.out")" = 1 ] &&
        grep -qF "check.mnu:2: warning: System line starts vim" "$WORK/check.out" ||
        check_failed "$checker: status $status: $(cat "$WORK/check.out")"
done
"$VALIKKO" --check "$WORK/check.mnu" >"$WORK/check.out" 2>&1 ||
    check_failed "--check without a menu shell: $(cat "$WORK/check.out")"

# A log that cannot be written: the run ends rather than go on unrecorded.
cases=$((cases + 1))
printf '[]\nT|T|@System touch %s@\n' "'$WORK/unrecorded'" >"$WORK/full.mnu"
run_keys T "$VALIKKO" --restricted --log /dev/full "$WORK/full.mnu"
expect_status 1 "an unwritable log"
expect_stderr "cannot write the log: No space left on device" "an unwritable log"
[ -e "$WORK/unrecorded" ] && check_failed "an unwritable log: the command ran"

# --- Scripts the user could change, as another user than root

if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
    echo "SKIP: the tests of scripts a user could change need root and setpriv"
    finish restricted_test
    exit 0
fi
# Under / (and not /tmp, which everybody may write): the directories above
# are root's.
ROOT_DIR=$(mktemp -d /valikko-restricted.XXXXXX) || { check_failed "cannot make a directory under /"; finish restricted_test; }
trap 'rm -rf "$ROOT_DIR"; e2e_cleanup' EXIT
chmod 755 "$ROOT_DIR"
mkdir -m 755 "$ROOT_DIR/bin" "$ROOT_DIR/safe" "$ROOT_DIR/home"
mkdir -m 777 "$ROOT_DIR/open"
chown nobody "$ROOT_DIR/home"
cp "$VALIKKO" "$ROOT_DIR/bin/valikko"
ln -s valikko "$ROOT_DIR/bin/rvalikko"
OUT=$ROOT_DIR/home/ran
menu_writing() { printf '[]\nW|W|@System echo %s >> %s@@Exit@\n' "$1" "$OUT"; }
menu_writing admin >"$ROOT_DIR/bin/rvalikko.mnu"
menu_writing safe >"$ROOT_DIR/safe/menu.mnu"
menu_writing writable >"$ROOT_DIR/safe/writable.mnu"
chmod 666 "$ROOT_DIR/safe/writable.mnu"
menu_writing open >"$ROOT_DIR/open/menu.mnu"
menu_writing planted >"$ROOT_DIR/home/rvalikko.mnu"
chown nobody "$ROOT_DIR/home/rvalikko.mnu"
touch "$ROOT_DIR/home/log.jsonl"
chown nobody "$ROOT_DIR/home/log.jsonl"
as_nobody() { (cd "$ROOT_DIR/home" && setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"); }
LOG=(--log "$ROOT_DIR/home/log.jsonl")

cases=$((cases + 1))
run_keys W as_nobody "$ROOT_DIR/bin/valikko" --restricted "${LOG[@]}" "$ROOT_DIR/safe/menu.mnu"
expect_status 0 "a safe script"
grep -qx safe "$OUT" 2>/dev/null || check_failed "a safe script: it did not run"

for refused in "safe/writable.mnu:the file can be written by the user running the menu" \
    "open/menu.mnu:the directory '$ROOT_DIR/open' above it can be written by the user running the menu"; do
    cases=$((cases + 1))
    script=$ROOT_DIR/${refused%%:*}
    run_keys W as_nobody "$ROOT_DIR/bin/valikko" --restricted "${LOG[@]}" "$script"
    expect_status 1 "$script"
    expect_stderr "refusing '$script': ${refused#*:}" "$script"
    tail -1 "$ROOT_DIR/home/log.jsonl" | grep -qF '"event":"end","user":"nobody"' &&
        tail -1 "$ROOT_DIR/home/log.jsonl" | grep -qF '"status":1,"reason":"error"}' ||
        check_failed "$script: the refused run is not recorded: $(tail -1 "$ROOT_DIR/home/log.jsonl")"
done
cases=$((cases + 1))
run_keys "" as_nobody "$ROOT_DIR/bin/valikko" --restricted "${LOG[@]}" --keys W "$ROOT_DIR/open/menu.mnu"
expect_status 1 "--keys, a run in memory"
grep -qE '^(writable|open)$' "$OUT" && check_failed "a refused script ran"

# Started as rvalikko in a directory that holds the user's own
# rvalikko.mnu: the one beside the program runs; also as a login shell
# (-rvalikko) found on the PATH.
cases=$((cases + 1))
: >"$OUT"
run_keys W as_nobody "$ROOT_DIR/bin/rvalikko" "${LOG[@]}"
expect_status 0 "rvalikko"
run_keys W as_nobody env PATH="$ROOT_DIR/bin:/usr/bin:/bin" \
    bash -c 'exec -a -rvalikko rvalikko "$@"' sh "${LOG[@]}"
expect_status 0 "-rvalikko"
[ "$(cat "$OUT")" = "$(printf 'admin\nadmin')" ] ||
    check_failed "rvalikko: not the script beside the program: $(cat "$OUT")"
run_keys W as_nobody "$ROOT_DIR/bin/valikko" --restricted "${LOG[@]}" rvalikko.mnu
expect_status 1 "a relative name"
expect_stderr "a menu shell runs a script named by an absolute path" "a relative name"

finish restricted_test
