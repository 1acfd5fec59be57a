# shellcheck shell=bash
# Helpers shared by the end-to-end tests that drive the program in tmux.
# A test sources this file and calls e2e_begin (or e2e_begin_terminal) with
# its tmux session's name, a stem for its socket and its own arguments;
# E2E_TMUX_OPTIONS, set before sourcing, replaces the default -u (UTF-8)
# client option. (A test of its own making sets SESSION and calls e2e_start.)

# Each script gets a tmux server of its own on a private socket, and a
# scratch directory, both gone when the script exits however it ends.
e2e_start() {
    SOCKET="$1$$"
    WORK=$(mktemp -d)
    trap e2e_cleanup EXIT
}

# The start every test shares: SESSION ($1), the socket ($2 its stem), HERE
# (this folder), and BIN_DIR from the test's own argument (the rest), made
# absolute: the program runs in scratch directories.
e2e_begin() {
    SESSION=$1
    local stem=$2
    shift 2
    BIN_DIR=$(cd "${1:?usage: ${0##*/} BIN_DIR}" && pwd)
    HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    e2e_start "$stem"
}

# A test of the program on a real terminal: e2e_begin, then terminal_lib.sh;
# skipped where tmux is not installed.
e2e_begin_terminal() {
    e2e_begin "$@"
    # shellcheck source=terminal_lib.sh
    source "$HERE/terminal_lib.sh"
    needs_tools tmux
}

# The test is skipped unless every tool named is installed.
needs_tools() {
    local tool
    for tool; do
        command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 0; }
    done
}

# The test fails unless every program named is built in BIN_DIR.
needs_programs() {
    local program
    for program; do
        [ -x "$BIN_DIR/$program" ] || { echo "FAIL: the programs are not built"; exit 1; }
    done
}

if [[ ! -v E2E_TMUX_OPTIONS ]]; then E2E_TMUX_OPTIONS=(-u); fi
tmux_() { tmux "${E2E_TMUX_OPTIONS[@]}" -L "$SOCKET" -f /dev/null "$@"; }

e2e_cleanup() {
    tmux_ kill-server >/dev/null 2>&1
    # The pane's shell may still be writing its last file.
    rm -rf "$WORK" 2>/dev/null || { sleep 0.2; rm -rf "$WORK"; }
}

# A new session (new-session's arguments). Just after the last session of
# a server has ended, the server may still be going away and turn the
# client down ("server exited unexpectedly"): tried again for up to 5 s.
new_session() {
    local tries=50
    until tmux_ new-session "$@" 2>/dev/null; do
        ((--tries > 0)) || return 1
        sleep 0.1
    done
}

screen() { tmux_ capture-pane -p -t "$SESSION"; }
send() { tmux_ send-keys -t "$SESSION" "$@"; }

# Runs the command until it succeeds; fails when 10 s have passed.
poll() {
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

screen_shows() { screen | grep -qF -- "$1"; }
screen_lacks() { ! screen_shows "$1"; }
file_has_content() { [[ -s $1 ]]; }

wait_for() { poll screen_shows "$1"; }
wait_gone() { poll screen_lacks "$1"; }
wait_for_file() { poll file_has_content "$1"; }

# A check that fails is counted in `failures` and the test goes on; finish
# ends it, failed when any check failed. Each case adds to `cases`.
failures=0
cases=0

check_failed() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failure(s) in $cases cases"
        exit 1
    fi
    echo "$1: $cases cases passed"
}

# A test's sleeps each take a time of their own, a number with the test's
# process id in it ("20.$$"), so that the test finds and ends its own alone.
# The time must end the command line: another test's that only starts with
# the same digits is not taken for it (a shell whose -c line ends with the
# sleep is, as it runs it).
sleep_pattern() { echo "sleep ${1//./\\.}\$"; }
sleep_runs() { pgrep -f "$(sleep_pattern "$1")" >/dev/null; }
sleep_gone() { ! sleep_runs "$1"; }
end_sleep() { pkill -f "$(sleep_pattern "$1")"; }

# Ends the test as failed, with the screen it had.
fail() {
    echo "FAIL: $*"
    echo "--- screen:"
    screen
    exit 1
}

expect_screen() { wait_for "$1" || fail "timed out waiting for: $1"; }
expect_file() { wait_for_file "$1" || fail "timed out waiting for the file $1"; }
