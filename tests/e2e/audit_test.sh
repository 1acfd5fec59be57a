#!/usr/bin/env bash
# The audit log: every record of a run is one line of JSON that a JSON
# parser reads, with time, event, user and pid and each event's own fields:
# start, choice (a code page 437 script's texts in UTF-8), command (the line
# as written, the values, the status, 128+N for a signal), refused, and end
# for each way a run ends (exit, keys_ended, idle, signal, error). Then the
# same records through a real syslog daemon (rsyslog, in a mount namespace
# of the test's own with its own /dev/log), a menu shell's default.
# Usage: audit_test.sh BIN_DIR
set -u

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_begin audit valikko_audit_ "$@"
needs_programs valikko
needs_tools python3

VALIKKO=$BIN_DIR/valikko

# A script in code page 437: P\x84iv\x84ys is Päiväys.
printf '%b' '[v]=a"b\\\\c\\0x09z|20\n[] @Clear@Kirjausvalikko\n' \
    '1  P\x84iv\x84ys|1|@System exit 3; : (v)@\n' \
    '2  Tapa|2|@System kill -TERM $$@\n' \
    '3  Kielletty|3|@System (v)@\n' \
    'L  Lopetus|L|@Exit@\n' >"$WORK/menu.mnu"
# The pipe's writer, which outlives a run.
FEEDER_TIME="31.$$"

# Each record of the file, parsed: the common fields checked, then one line
# of the event and its own fields in order (the time and pid left out).
summarise() {
    python3 - "$1" <<'EOF'
import json, re, sys
COMMON = ["time", "event", "user", "pid"]
FIELDS = {
    "start": ["script", "restricted", "tty"],
    "choice": ["section", "key", "item"],
    "command": ["line", "values", "status"],
    "refused": ["what", "text"],
    "end": ["status", "reason"],
}
for number, line in enumerate(open(sys.argv[1], encoding="utf-8"), 1):
    record = json.loads(line)
    keys = list(record)
    if keys[:4] != COMMON:
        print(f"record {number}: starts with {keys[:4]}")
    if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", record["time"]):
        print(f"record {number}: time {record['time']}")
    if not isinstance(record["pid"], int) or not record["user"]:
        print(f"record {number}: pid {record['pid']!r}, user {record['user']!r}")
    event = record["event"]
    own = [k for k in keys[4:] if k != "ssh_client"]
    if own != FIELDS.get(event):
        print(f"record {number}: {event} has the fields {own}")
    print(" ".join([event] + [f"{k}={json.dumps(record[k], ensure_ascii=False)}" for k in keys[4:]
                              if k != "script"]))
EOF
}
expect_records() {
    local name=$1 log=$2 expected=$3
    cases=$((cases + 1))
    summarise "$log" >"$WORK/summary" 2>&1 || true
    diff <(printf '%s\n' "$expected") "$WORK/summary" >"$WORK/diff" ||
        check_failed "$name: records differ (expected, got):"$'\n'"$(cat "$WORK/diff")"
}

# --- a file: every event of a run that ends with Exit
SSH_CLIENT="192.0.2.7 40000 22" "$VALIKKO" --log "$WORK/run.log" "$WORK/menu.mnu" \
    < <(printf 123L) >/dev/null 2>&1
expect_records "exit" "$WORK/run.log" "$(
    cat <<'EOF'
start restricted=false tty=null ssh_client="192.0.2.7 40000 22"
choice section="[]" key="1" item="1  Päiväys"
command line="exit 3; : (v)" values=["a\"b\\c\tz"] status=3
choice section="[]" key="2" item="2  Tapa"
command line="kill -TERM $$" values=[] status=143
choice section="[]" key="3" item="3  Kielletty"
refused what="system_line" text="(v)"
choice section="[]" key="L" item="L  Lopetus"
end status=0 reason="exit"
EOF
)"
grep -qF "\"script\":\"$WORK/menu.mnu\"" "$WORK/run.log" || check_failed "start: the script's path"

# --- the other ends, each into a file of its own
"$VALIKKO" --log "$WORK/keys.log" "$WORK/menu.mnu" < <(printf 3) >/dev/null 2>&1
expect_records "keys ended" "$WORK/keys.log" "$(
    cat <<'EOF'
start restricted=false tty=null
choice section="[]" key="3" item="3  Kielletty"
refused what="system_line" text="(v)"
end status=0 reason="keys_ended"
EOF
)"
"$VALIKKO" --idle-timeout 1 --log "$WORK/idle.log" "$WORK/menu.mnu" \
    < <(exec sleep "$FEEDER_TIME") >/dev/null 2>&1
expect_records "idle" "$WORK/idle.log" "start restricted=false tty=null
end status=5 reason=\"idle\""
"$VALIKKO" --log "$WORK/error.log" "$WORK/missing.mnu" >/dev/null 2>&1
expect_records "error" "$WORK/error.log" "end status=1 reason=\"error\""

# A signal: the record is written by the handler.
"$VALIKKO" --log "$WORK/signal.log" "$WORK/menu.mnu" < <(exec sleep "$FEEDER_TIME") \
    >/dev/null 2>&1 &
menu=$!
poll grep -qsF '"event":"start"' "$WORK/signal.log" || check_failed "signal: the run did not start"
sleep 0.2
kill -TERM "$menu"
wait "$menu"
status=$?
[ "$status" = 143 ] || check_failed "signal: status $status, expected 143"
expect_records "signal" "$WORK/signal.log" "start restricted=false tty=null
end status=143 reason=\"signal\""

# --- syslog through rsyslog
syslog_case() {
    if [ "$(id -u)" != 0 ] || ! command -v rsyslogd >/dev/null || ! command -v unshare >/dev/null; then
        echo "SKIP: syslog through rsyslog needs root, rsyslogd and unshare"
        return
    fi
    mkdir -p "$WORK/rsyslog"
    cat >"$WORK/rsyslog.conf" <<EOF
global(workDirectory="$WORK/rsyslog")
module(load="imuxsock" SysSock.Name="/dev/log")
authpriv.* action(type="omfile" file="$WORK/auth.log" template="RSYSLOG_FileFormat")
EOF
    cat >"$WORK/in_namespace.sh" <<EOF
set -u
mount -t tmpfs tmpfs /dev || exit 2
mknod -m 666 /dev/null c 1 3 && mknod -m 444 /dev/urandom c 1 9 && ln -s /proc/self/fd /dev/fd
rsyslogd -n -f '$WORK/rsyslog.conf' -i '$WORK/rsyslog.pid' &
daemon=\$!
for _ in \$(seq 100); do [ -S /dev/log ] && break; sleep 0.1; done
[ -S /dev/log ] || { echo "rsyslogd did not listen"; kill \$daemon; exit 2; }
printf 1L | '$VALIKKO' --restricted '$WORK/menu.mnu' >/dev/null 2>'$WORK/syslog.stderr'
echo "\$?" >'$WORK/syslog.status'
'$VALIKKO' --restricted '$WORK/menu.mnu' < <(exec sleep '$FEEDER_TIME') >/dev/null 2>&1 &
menu=\$!
for _ in \$(seq 100); do grep -qF '"event":"start"' '$WORK/auth.log' 2>/dev/null && \
    [ "\$(grep -cF '"event":"start"' '$WORK/auth.log')" = 2 ] && break; sleep 0.1; done
kill -TERM \$menu
wait \$menu
for _ in \$(seq 100); do [ "\$(grep -cF '"event":"end"' '$WORK/auth.log' 2>/dev/null)" = 2 ] && break; sleep 0.1; done
# The daemon stops while a menu shell runs: its next record cannot be
# written, and the run ends.
{
    for _ in \$(seq 100); do [ "\$(grep -cF '"event":"start"' '$WORK/auth.log')" = 3 ] && break; sleep 0.1; done
    kill \$daemon
    for _ in \$(seq 100); do [ -S /dev/log ] || break; sleep 0.1; done
    printf 1L
} | '$VALIKKO' --restricted '$WORK/menu.mnu' >/dev/null 2>'$WORK/stopped.stderr'
echo "\$?" >'$WORK/stopped.status'
wait \$daemon
EOF
    unshare --mount --propagation private bash "$WORK/in_namespace.sh" ||
        { check_failed "syslog: the namespace's run failed"; return; }
    [ "$(cat "$WORK/syslog.status" 2>/dev/null)" = 0 ] ||
        check_failed "syslog: status $(cat "$WORK/syslog.status" 2>/dev/null): $(cat "$WORK/syslog.stderr")"
    # Each line: TIME HOST valikko[PID]: JSON
    sed -n 's/^[^ ]* [^ ]* valikko\[[0-9]*\]: //p' "$WORK/auth.log" >"$WORK/syslog.jsonl"
    expect_records "syslog" "$WORK/syslog.jsonl" "$(
        cat <<'EOF'
start restricted=true tty=null
choice section="[]" key="1" item="1  Päiväys"
command line="exit 3; : (v)" values=["a\"b\\c\tz"] status=3
choice section="[]" key="L" item="L  Lopetus"
end status=0 reason="exit"
start restricted=true tty=null
end status=143 reason="signal"
start restricted=true tty=null
EOF
    )"
    [ "$(cat "$WORK/stopped.status" 2>/dev/null)" = 1 ] &&
        grep -qF "cannot write the log" "$WORK/stopped.stderr" ||
        check_failed "syslog stopped: status $(cat "$WORK/stopped.status" 2>/dev/null): $(cat "$WORK/stopped.stderr")"
    [ "$(grep -c . "$WORK/auth.log")" = "$(grep -c . "$WORK/syslog.jsonl")" ] ||
        check_failed "syslog: lines not from valikko[PID]: $(cat "$WORK/auth.log")"
}
syslog_case
end_sleep "$FEEDER_TIME"

finish audit_test
