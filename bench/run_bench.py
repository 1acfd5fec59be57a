#!/usr/bin/env python3
"""Runs every benchmark side by side and prints one results table.

    python3 bench/run_bench.py BUILD_DIR [--runs N] [--markdown FILE]

Start-up times, page faults, CPU time and peak memory come from bench/pty_run
(an 80x25 pty): every program of one run is started in turn, interleaved, and
every run's first frame is replayed in a small terminal model (termmodel.py)
and checked against the screen it must show before its time counts. Write
counts come from strace, the minimal encoding from the terminal model,
in-process loading from bench_load, the hot paths from bench_hot (Google
Benchmark). Every ratio compares figures taken in this same run.
"""

import argparse
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import termmodel  # noqa: E402

ITEMS = ["Tiedostot", "Muokkaa", "Haku", "Raportit", "Tulostus", "Asetukset",
         "Käyttäjät", "Varmuuskopio", "Ohje", "Lopetus"]
TITLE = "Päävalikko"
SCRIPT_SIZES = [10, 100, 300]  # sections of generated scripts; 300 is the maximal script
WARM_KEYS = 400  # keys in one write, for the CPU time of a key with warm caches
MIB = 1024 * 1024

NOTES = []


def note(text):
    if text in NOTES:
        return
    NOTES.append(text)
    print("note: " + text, file=sys.stderr)


# -- running programs in the pty ----------------------------------------------

class Program:
    """One program as the pty starts it. `expect` is the screen its first
    frame must show (a termmodel grid); None takes the first run's screen,
    which must then hold every text of `texts`. A program whose redraw is
    timed (`timed_redraw`) gets its redraw key in every run, the redraw frame
    ends at `redraw_marker`, and the screen after it must be
    `expect_redraw`."""

    def __init__(self, name, argv, marker, key="", cwd=None, redraw_key=None, end="key",
                 expect=None, texts=(), mask_digits=False, redraw_marker=None,
                 timed_redraw=False, expect_redraw=None):
        self.name, self.argv, self.marker, self.key = name, argv, marker, key
        self.cwd, self.redraw_key, self.end = cwd, redraw_key, end
        self.expect, self.texts, self.mask_digits = expect, list(texts), mask_digits
        self.redraw_marker, self.timed_redraw = redraw_marker, timed_redraw
        self.expect_redraw = expect_redraw
        self.runs = []  # the pty_run rows of the runs that showed the right screen
        self.failed = 0


def pty_args(harness, prog, extra=()):
    args = [harness, "--marker", prog.marker, "--quiet", "40", "--timeout", "5000"]
    if prog.end == "term":
        args.append("--term")
    else:
        args += ["--key", prog.key]
    if prog.cwd:
        args += ["--cwd", prog.cwd]
    return args + list(extra) + ["--"] + prog.argv


def parse_line(text):
    return {k: int(v) for k, v in re.findall(r"(\w+)=(-?\d+)", text)}


def run_pty(harness, prog, extra=(), wrapper=(), timeout=60):
    args = pty_args(harness, prog, extra)
    if wrapper:
        split = args.index("--")
        args = args[:split + 1] + list(wrapper) + args[split + 1:]
    out = subprocess.run(args, capture_output=True, timeout=timeout, env=bench_env())
    lines = [l for l in out.stdout.decode(errors="replace").splitlines() if "frame_us=" in l]
    return [parse_line(l) for l in lines]


def bench_env():
    env = dict(os.environ)
    env.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.pop("DIALOGRC", None)
    return env


CAPTURE_DIR = tempfile.mkdtemp(prefix="valikko_bench_")
START_ORDER = os.path.join(HERE, "..", "demo", "start_order.txt")


def capture_path(prog, kind="first"):
    return os.path.join(CAPTURE_DIR, "%s.%s" % (prog.name, kind))


def read_bytes(path):
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


# -- checking what a run showed -------------------------------------------------

def shown_grid(data, mask_digits):
    grid = termmodel.replay(data).grid
    if mask_digits:  # a clock on the screen: its digits may differ run to run
        grid = [[("#" if ch.isdigit() else ch, attr) for ch, attr in row] for row in grid]
    return grid


def grid_text(grid):
    return "\n".join("".join(ch for ch, _ in row).rstrip() for row in grid).rstrip("\n")


def redraw_grid(first, redraw):
    term = termmodel.replay(first)
    term.feed(redraw)
    return term.grid


def redraw_args(prog, kind):
    extra = ["--redraw-key", prog.redraw_key, "--capture-redraw", capture_path(prog, kind)]
    if prog.redraw_marker:
        extra += ["--redraw-marker", prog.redraw_marker]
    return extra


def screen_is_right(prog, data):
    """Whether the first frame of a run is the screen the program must show;
    the first run of a program without a given screen sets it."""
    if not data:
        return False
    grid = shown_grid(data, prog.mask_digits)
    if prog.expect is None:
        text = grid_text(grid)
        missing = [t for t in prog.texts if t not in text]
        if missing:
            note("%s: the first screen lacks %s:\n%s" % (prog.name, missing, text))
            return False
        prog.expect = grid
        return True
    if prog.mask_digits:
        expect = [[("#" if ch.isdigit() else ch, attr) for ch, attr in row] for row in prog.expect]
    else:
        expect = prog.expect
    return grid == expect


def timed_run(harness, prog):
    """One timed run; it counts only when the pty showed the right screens."""
    extra = ["--capture", capture_path(prog, "run")]
    if prog.timed_redraw:
        extra += redraw_args(prog, "run-redraw")
    rows = run_pty(harness, prog, extra)
    first = read_bytes(capture_path(prog, "run"))
    right = rows and rows[0]["frame_us"] >= 0 and screen_is_right(prog, first)
    if right and prog.timed_redraw:
        right = rows[0]["redraw_us"] >= 0 and redraw_grid(
            first, read_bytes(capture_path(prog, "run-redraw"))) == prog.expect_redraw
    if right:
        prog.runs.append(rows[0])
        return
    prog.failed += 1
    if prog.failed == 1:
        shown = read_bytes(capture_path(prog, "run"))
        note("%s: a run did not show the expected screen (frame_us=%s); it is not counted:\n%s"
             % (prog.name, rows[0]["frame_us"] if rows else "none",
                grid_text(shown_grid(shown, False)) if shown else "(no output)"))


def capture_first_frame(harness, prog, redraw_key=None):
    """An untimed run that captures the program's first frame (and redraw
    frame): the bytes the floors send, and the screen every run must show."""
    extra = ["--capture", capture_path(prog)]
    if redraw_key:
        extra += redraw_args(prog, "redraw")
    rows = run_pty(harness, prog, extra)
    data = read_bytes(capture_path(prog))
    if not rows or rows[0]["frame_us"] < 0 or not data:
        note("%s showed no complete frame (marker %r)" % (prog.name, prog.marker))
        return None
    if b"\0" in data:
        note("%s: its frame holds a NUL byte and cannot be given to a floor" % prog.name)
        return None
    return data


def interleaved_runs(harness, progs, runs):
    for r in range(runs):
        # Rotate the order so that no program always follows the same one.
        shift = r % len(progs)
        for prog in progs[shift:] + progs[:shift]:
            timed_run(harness, prog)
        if (r + 1) % 10 == 0:
            print("  round %d of %d" % (r + 1, runs), file=sys.stderr)


# -- strace: write calls and bytes per frame ----------------------------------

SYSCALL_RE = re.compile(r"^(?:\d+\s+)?(\d+\.\d+)\s+(?:<\.\.\. )?(\w+)[( ]")
WRITE_RE = re.compile(r"^(?:\d+\s+)?(\d+\.\d+)\s+(?:(write|writev|pwrite64)\((\d+),.*?"
                      r"|<\.\.\. (write|writev|pwrite64) resumed>.*?)\)\s+=\s+(-?\d+)")


def strace_frames(harness, prog):
    """(writes, bytes) of the first frame and, with a redraw key, of the
    redraw frame; and the system calls made up to the first frame. The
    calls are split into frames by the times the keys were sent."""
    if not shutil.which("strace"):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "trace")
        extra = ["--timeout", "15000"]
        if prog.redraw_key:
            extra += ["--redraw-key", prog.redraw_key]
            if prog.redraw_marker:
                extra += ["--redraw-marker", prog.redraw_marker]
        wrapper = ["strace", "-f", "-qq", "-ttt", "-o", log]
        rows = run_pty(harness, prog, extra, wrapper)
        if not rows or rows[0]["frame_us"] < 0 or not os.path.exists(log):
            return None
        key1 = rows[0]["key1_rt_us"] / 1e6 if rows[0]["key1_rt_us"] > 0 else None
        key2 = rows[0]["key2_rt_us"] / 1e6
        first_end = key1 if key1 is not None else key2
        first, redraw, calls = [0, 0], [0, 0], 0
        with open(log, errors="replace") as f:
            for line in f:
                started = SYSCALL_RE.match(line)
                if started and "resumed>" not in line and float(started.group(1)) < first_end \
                        and started.group(2) != "execve":
                    calls += 1
                if "<unfinished" in line:
                    continue
                m = WRITE_RE.match(line)
                if not m:
                    continue
                t, n = float(m.group(1)), int(m.group(5))
                if key1 is not None and key1 <= t < key2:
                    target = redraw
                elif t < first_end:
                    target = first
                else:
                    continue
                target[0] += 1
                target[1] += max(n, 0)
        return {"first": first, "redraw": redraw if prog.redraw_key else None, "calls": calls}


# -- statistics and formatting ------------------------------------------------

def stats(values):
    values = [v for v in values if v is not None and v >= 0]
    if not values:
        return None
    return statistics.median(values), min(values), max(values)


def fmt_ms(s):
    return "n/a" if s is None else "%.2f ms (%.2f-%.2f)" % (s[0] / 1000, s[1] / 1000, s[2] / 1000)


def fmt_us(s):
    return "n/a" if s is None else "%.2f us (%.2f-%.2f)" % s


def fmt_us_of(s):
    return "n/a" if s is None else "%.0f us (%.0f-%.0f)" % s


def fmt_mib(s):
    return "n/a" if s is None else "%.2f MiB (%.2f-%.2f)" % tuple(v / 1024 for v in s)


def fmt_count(s):
    return "n/a" if s is None else "%d (%d-%d)" % s


class Table:
    def __init__(self):
        self.rows = []

    def add(self, what, measured, against="", ratio=None, target="", ok=None):
        ratio_text = "" if ratio is None else ("%.2fx" % ratio if isinstance(ratio, float)
                                                else str(ratio))
        verdict = "" if ok is None else ("PASS" if ok else "MISS")
        self.rows.append((what, measured, against, ratio_text, target, verdict))

    def markdown(self):
        head = ("what", "measured: median (min-max)", "against", "ratio", "target", "")
        lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        for row in self.rows:
            lines.append("| " + " | ".join(row) + " |")
        return "\n".join(lines)


def ratio_of(a, b):
    if a is None or b is None or b[0] <= 0:
        return None
    return a[0] / b[0]


def check(ratio, limit):
    return None if ratio is None else ratio <= limit


def frame_stats(prog, key="frame_us"):
    return stats([r[key] for r in prog.runs if r.get(key, -1) >= 0])


def slope(points):
    """Least-squares slope of (x, y) points."""
    if len(points) < 2:
        return None
    mx = sum(x for x, _ in points) / len(points)
    my = sum(y for _, y in points) / len(points)
    sxx = sum((x - mx) ** 2 for x, _ in points)
    if sxx == 0:
        return None
    return sum((x - mx) * (y - my) for x, y in points) / sxx


# -- the programs ------------------------------------------------------------------

def is_static(path):
    """An ELF file without a program interpreter is linked statically."""
    try:
        with open(path, "rb") as f:
            head = f.read(64)
            if head[:4] != b"\x7fELF" or head[4] != 2:
                return False
            phoff = int.from_bytes(head[32:40], "little")
            phentsize = int.from_bytes(head[54:56], "little")
            phnum = int.from_bytes(head[56:58], "little")
            f.seek(phoff)
            table = f.read(phentsize * phnum)
    except OSError:
        return False
    return all(int.from_bytes(table[i:i + 4], "little") != 3  # PT_INTERP
               for i in range(0, len(table), phentsize))


def peer_programs():
    pairs = []
    for i, item in enumerate(ITEMS):
        pairs += [str((i + 1) % 10), item]
    peers = []
    for tool in ("dialog", "whiptail"):
        path = shutil.which(tool)
        if not path:
            note("%s is not installed (apt-get install -y %s): its rows are skipped" % (tool, tool))
            continue
        peers.append(Program(tool, [path, "--title", TITLE, "--menu", "Valitse", "20", "50", "10"]
                             + pairs, "Lopetus", "\\r", texts=[TITLE] + ITEMS))
    return peers


def demo_program(bindir):
    demo_dir = os.path.join(ROOT, "demo")
    script = os.path.join(demo_dir, "valikko.mnu")
    if not os.path.exists(script):
        note("demo/valikko.mnu is missing: the demo rows are skipped")
        return None
    # The start menu's last item text ends the frame; its first key ends the
    # program, or SIGTERM when the start menu has no way out.
    marker, key, redraw = demo_marker_and_keys(script)
    prog = Program("demo", [os.path.join(bindir, "valikko"), "valikko.mnu"], marker, key or "",
                   cwd=demo_dir, redraw_key=redraw, end="key" if key else "term",
                   mask_digits=True)
    prog.script_size = os.path.getsize(script)
    return prog


def demo_marker_and_keys(script):
    """Reads the demo's start section: the last word of its last item text
    (commands removed) is the marker; an item whose action ends the program
    (@Exit@, or the demo application's Lopetus) gives the exit key; an item
    whose action is a command that only redraws gives the redraw key. A
    sub-menu key would show another screen, so it is never used."""
    text = open(script, "rb").read().decode("cp437")
    lines = text.splitlines()
    start, items = None, []
    for line in lines:
        if line.startswith("["):
            if start is not None:
                break
            if re.match(r"^\[\][^\]]*$", line) or line.startswith("[] ") or line == "[]":
                start = line
                rest = line[2:]
                if rest[:1] == " " and rest.strip():
                    items.append(rest.strip())
            continue
        if start is not None and not line.startswith("#"):
            items.append(line)
    marker, exit_key, redraw_key = None, None, None
    for item in items:
        fields = (item.split("#")[0].split("|") + ["", "", ""])[:3]
        shown = re.sub(r"@[^@]*@?", "", fields[0]).strip()
        if shown:
            marker = shown.split()[-1]
        keys, action = fields[1].strip(), fields[2].strip()
        ends = (action.startswith("@") and "Exit" in action) or action == "Lopetus"
        if keys and ends and exit_key is None:
            exit_key = keys[0]
        elif keys and action.startswith("@") and not ends and redraw_key is None \
                and not re.search(r"@(I |M\[|System|Mpush|Mpop|PF|Run|\[)", action):
            redraw_key = keys[0]
    return marker or "", exit_key, redraw_key


def generated_scripts(bindir):
    """The generated scripts by number of sections: (path, size)."""
    exe = os.path.join(bindir, "bench_load")
    scripts = {}
    for sections in SCRIPT_SIZES:
        path = os.path.join(CAPTURE_DIR, "script%d.mnu" % sections)
        if subprocess.run([exe, "--write", path, "--sections", str(sections)]).returncode == 0:
            scripts[sections] = (path, os.path.getsize(path))
    return scripts


def header_menu_script(path):
    """300 sections: the start menu of 25 items with a header before each
    ([Messagek], a header type), a variable that the first item (on the
    header line itself) shows and its key sets (the redraw), 297 ordinary
    sections, and the one header section last, found by the pattern of its
    name: every header lookup walks the whole table. Key 0 ends the
    program."""
    lines = ["[]+@Goto 4,0@A  Tila: @tila@|A|@=tila;KYLLA@"]
    for i in range(1, 24):
        lines.append("@Goto 4,%d@%c  Valinta numero %02d|%c|[S%03d]"
                     % (i, chr(ord("A") + i), i, chr(ord("A") + i), i))
    lines.append("@Goto 4,24@0  Lopetus|0|@Exit@")
    lines.append("[tila]=ei|10")
    for s in range(1, 298):
        lines += ["[S%03d]" % s, "Rivi yksi|1|@C 0x07@", "Rivi kaksi|2|"]
    lines += ["[Message*]", "@C 0x07@"]
    with open(path, "w", encoding="cp437") as f:
        f.write("\n".join(lines) + "\n")
    return path


def size_label(size):
    return "%d KiB" % round(size / 1024) if size < MIB else "%.2f MiB" % (size / MIB)


# -- in-process loading ----------------------------------------------------------

def load_forms(bindir):
    """bench_load as built and with each block decoder fixed."""
    forms = [("as built", "bench_load"), ("byte table", "bench_load_table"),
             ("SSE2", "bench_load_sse2")]
    found = []
    for label, name in forms:
        exe = os.path.join(bindir, name)
        if os.path.exists(exe):
            found.append((label, exe))
        else:
            note("%s was not built: its loading rows are skipped" % name)
    return found


def load_bench(forms, path, processes):
    """Fresh processes of every form, interleaved; each times its first
    (cold) load or fgets pass, then warm ones."""
    results = {label: {"cold_load": [], "cold_fgets": [], "load": [], "fgets": [],
                       "cold_faults": []} for label, _ in forms}
    for p in range(processes):
        first = "load" if p % 2 == 0 else "fgets"
        shift = p % len(forms)
        for label, exe in forms[shift:] + forms[:shift]:
            out = subprocess.run([exe, "--first", first, "--runs", "4", path],
                                 capture_output=True, text=True)
            if out.returncode != 0:
                note("%s failed: %s" % (os.path.basename(exe), out.stderr.strip()))
                continue
            res = results[label]
            for line in out.stdout.splitlines():
                row = dict(re.findall(r"(\w+)=([\w.]+)", line))
                if "cold_us" in row:
                    res["cold_" + row["cold"]].append(float(row["cold_us"]))
                    if row["cold"] == "load":
                        res["cold_faults"].append(int(row["cold_faults"]))
                elif "load_us" in row:
                    res["load"].append(float(row["load_us"]))
                    res["fgets"].append(float(row["fgets_us"]))
    return {label: {k: stats(v) for k, v in res.items()} for label, res in results.items()}


def hot_bench(bindir):
    exe = os.path.join(bindir, "bench_hot")
    if not os.path.exists(exe):
        note("bench_hot was not built (Google Benchmark missing?): hot-path rows are skipped")
        return {}
    out = subprocess.run([exe, "--benchmark_format=json", "--benchmark_repetitions=9",
                          "--benchmark_min_time=0.05"], capture_output=True, text=True)
    if out.returncode != 0:
        note("bench_hot failed: " + out.stderr.strip()[-300:])
        return {}
    data = json.loads(out.stdout)
    per = {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        if b.get("error_occurred"):
            note("%s: %s" % (b["run_name"], b.get("error_message")))
            continue
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
        per.setdefault(b["run_name"], []).append(b["real_time"] * scale)
    return {name: stats(v) for name, v in per.items()}


def machine():
    model = ""
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return "%d cores (nproc), %s, Linux %s" % (os.cpu_count(), model, platform.release())


# -- the table's parts -------------------------------------------------------------

def goal_rows(table, p, scripts):
    """The goals, each a ratio against its floor in this same run."""
    if "floor-boxed" in p:
        f_boxed, f_floor = frame_stats(p["boxed"]), frame_stats(p["floor-boxed"])
        r = ratio_of(f_boxed, f_floor)
        table.add("GOAL first frame, boxed 10-item menu", fmt_ms(f_boxed),
                  "static C floor (same frame, one write) " + fmt_ms(f_floor), r, "<= 1.10x",
                  check(r, 1.10))
    cold = cold_start_data(p, scripts)
    if 300 in cold["sizes"]:
        fv, ff, size = cold["sizes"][300]
        r = ratio_of(fv, ff)
        table.add("GOAL cold start, maximal script (300 x 25 x 299, %s)" % size_label(size),
                  fmt_ms(fv), "static fgets program (same frame) " + fmt_ms(ff), r, "<= 1.50x",
                  check(r, 1.5))
    if cold["slopes"]:
        sv, sf = cold["slopes"]
        r = sv / sf
        table.add("GOAL growth of the cold start per MiB of script (least squares, %d sizes)"
                  % len(cold["sizes"]), "%.2f ms/MiB" % (sv / 1000),
                  "static fgets program %.2f ms/MiB" % (sf / 1000), r, "<= 2.00x", check(r, 2.0))
    size = scripts.get(300, (None, None))[1]
    m = usage_stats(p, "valikko-s300", "hwm_kb")
    if m is not None and size is not None:
        limit_kb = 1.1 * 1024 + 1.05 * size / 1024
        table.add("GOAL peak memory (VmHWM), maximal script", fmt_mib(m),
                  "1.1 MiB + 1.05 x %s = %.2f MiB" % (size_label(size), limit_kb / 1024),
                  m[0] / limit_kb, "<= 1.00x", m[0] <= limit_kb)
    if "header300" in p and "floor-header300" in p:
        rv = frame_stats(p["header300"], "redraw_us")
        rf = frame_stats(p["floor-header300"], "redraw_us")
        r = ratio_of(rv, rf)
        table.add("GOAL key to redraw, 300-section menu (header sections found by pattern)",
                  fmt_us_of(rv), "static C program, same bytes " + fmt_us_of(rf), r, "<= 2.00x",
                  check(r, 2.0))
        cv = frame_stats(p["header300"], "redraw_cpu_us")
        cf = frame_stats(p["floor-header300"], "redraw_cpu_us")
        table.add("GOAL key to redraw, 300-section menu: the program's own CPU time for the key",
                  fmt_us_of(cv), "static C program " + fmt_us_of(cf), ratio_of(cv, cf),
                  "<= 100 us", None if cv is None else cv[0] <= 100)
    if "system" in p and "floor-system" in p:
        rv = frame_stats(p["system"], "redraw_us")
        rf = frame_stats(p["floor-system"], "redraw_us")
        r = ratio_of(rv, rf)
        table.add("GOAL System true: key to the menu repainted", fmt_ms(rv),
                  "static C program: fork, exec /bin/sh -c true, wait, same repaint " + fmt_ms(rf),
                  r,
                  "<= 1.20x", check(r, 1.2))


def first_frame_rows(table, p):
    f_val = frame_stats(p["valikko"])
    for key, label in (("floor-static", "the static C floor"),
                       ("floor-nolibc", "the floor without a C library")):
        if key not in p:
            continue
        f_floor = frame_stats(p[key])
        table.add("first frame, 10-item menu: valikko vs %s (context)" % label, fmt_ms(f_val),
                  "floor " + fmt_ms(f_floor), ratio_of(f_val, f_floor), "(context)")
    if "floor-dynamic" in p:
        f_dyn = frame_stats(p["floor-dynamic"])
        table.add("first frame, 10-item menu: the C floor linked dynamically (context)",
                  fmt_ms(f_dyn), "static floor " + fmt_ms(frame_stats(p["floor-static"])),
                  ratio_of(f_dyn, frame_stats(p["floor-static"])), "(context)")
    f_boxed = frame_stats(p["boxed"])
    for tool in ("dialog", "whiptail"):
        if tool not in p:
            continue
        f_tool = frame_stats(p[tool])
        table.add("first frame, boxed 10-item menu: valikko vs %s" % tool, fmt_ms(f_boxed),
                  "%s %s" % (tool, fmt_ms(f_tool)), ratio_of(f_boxed, f_tool), "(context)")
        table.add("first frame, plain 10-item menu: valikko vs %s" % tool, fmt_ms(f_val),
                  "%s %s" % (tool, fmt_ms(f_tool)), ratio_of(f_val, f_tool), "(context)")
    if "demo" in p:
        table.add("first frame: demo main menu (context)", fmt_ms(frame_stats(p["demo"])))


def cold_start_data(p, scripts):
    """The cold starts by number of sections, (valikko, fgets, size), and
    the least-squares slopes of their medians over the sizes."""
    sizes, points = {}, {"valikko": [], "fgets": []}
    for sections in SCRIPT_SIZES:
        v, f = p.get("valikko-s%d" % sections), p.get("fgets-s%d" % sections)
        if sections not in scripts or not v or not f:
            continue
        fv, ff = frame_stats(v), frame_stats(f)
        if not fv or not ff:
            continue
        size = scripts[sections][1]
        sizes[sections] = (fv, ff, size)
        points["valikko"].append((size / MIB, fv[0]))
        points["fgets"].append((size / MIB, ff[0]))
    sv, sf = slope(points["valikko"]), slope(points["fgets"])
    slopes = (sv, sf) if sv is not None and sf is not None and sf > 0 else None
    return {"sizes": sizes, "slopes": slopes}


def cold_start_rows(table, p, scripts):
    for sections, (fv, ff, size) in sorted(cold_start_data(p, scripts)["sizes"].items()):
        if sections == 300:
            continue  # a goal row
        table.add("cold start to the first frame, generated script (%d sections, %s)"
                  % (sections, size_label(size)), fmt_ms(fv), "static fgets program " + fmt_ms(ff),
                  ratio_of(fv, ff), "(context)")


def redraw_rows(table, p):
    if "header300" in p:
        table.add("first frame, 300-section header menu (context)",
                  fmt_ms(frame_stats(p["header300"])))
    if "header300-warm" in p:
        c = frame_stats(p["header300-warm"], "redraw_cpu_us")
        per_key = None if c is None else tuple(v / WARM_KEYS for v in c)
        table.add("key to redraw, 300-section menu: CPU time per key, %d keys in one write "
                  "(context)" % WARM_KEYS, fmt_us(per_key))
    if "floor-system" in p and "floor-system-spawn" in p:
        rs = frame_stats(p["floor-system-spawn"], "redraw_us")
        rf = frame_stats(p["floor-system"], "redraw_us")
        table.add("System true floor: posix_spawn vs fork and exec (context)", fmt_ms(rs),
                  "fork and exec " + fmt_ms(rf), ratio_of(rs, rf), "(context)")


def frame_cost_rows(table, harness, p):
    subjects = [("10-item menu", p["valikko"]), ("boxed 10-item menu", p["boxed"])]
    if "demo" in p:
        subjects.append(("demo main menu", p["demo"]))
    if "header300" in p:
        subjects.append(("300-section header menu", p["header300"]))
    calls = {}
    for label, prog in subjects:
        traced = strace_frames(harness, prog)
        first, redraw = screens(prog)
        if traced is None:
            note("strace is not available or the traced run failed for %s: write counts "
                 "are skipped, bytes come from the pty" % prog.name)
        else:
            calls[label] = traced["calls"]
        for kind, screen, counts in (("first frame", first, traced and traced["first"]),
                                     ("redraw", redraw, traced and traced["redraw"])):
            if screen is None:
                continue
            minimal, pty_bytes = screen
            if counts:
                writes, written = counts
                table.add("write calls per frame, %s, %s" % (label, kind), str(writes), "", None,
                          "= 1" if kind == "first frame" else "<= 1",
                          writes == 1 if kind == "first frame" else writes <= 1)
            else:
                written = pty_bytes
            if minimal > 0:
                r = written / minimal
                table.add("bytes per frame, %s, %s" % (label, kind), "%d B" % written,
                          "minimal encoding %d B" % minimal, r, "<= 1.25x", r <= 1.25)
            else:
                table.add("bytes per frame, %s, %s (nothing changed)" % (label, kind),
                          "%d B" % written, "minimal encoding 0 B", None, "<= 1.25x",
                          written == 0)
    for tool in ("dialog", "whiptail"):
        if tool in p:
            traced = strace_frames(harness, p[tool])
            first, _ = screens(p[tool])
            if traced and first:
                table.add("write calls / bytes per frame: %s (context)" % tool,
                          "%d / %d B" % tuple(traced["first"]),
                          "minimal encoding %d B" % first[0], traced["first"][1] / first[0],
                          "(context)")
    # System calls up to the first frame (execve not counted).
    for key, label in (("floor-nolibc", "floor without a C library"),
                       ("floor-static", "static C floor"), ("valikko", None),
                       ("fgets-s300", "static fgets program, maximal script"),
                       ("valikko-s300", "valikko, maximal script")):
        if key not in p:
            continue
        if label is None:
            n = calls.get("10-item menu")
            label = "valikko, 10-item menu"
        else:
            traced = strace_frames(harness, p[key])
            n = traced["calls"] if traced else None
        if n is not None:
            table.add("system calls up to the first frame: %s (context)" % label, str(n))


def start_order_row(table, program):
    """How much of the start order the program's link was given it still
    has: when many names are gone, the start's code has moved and the list
    wants writing again (bench/start_order.py)."""
    if not os.path.exists(START_ORDER):
        return
    listed = [line.strip() for line in open(START_ORDER) if line.strip()]
    nm = subprocess.run(["nm", program], capture_output=True, text=True)
    if nm.returncode != 0:
        return
    symbols = set(nm.stdout.split())
    have = sum(1 for name in listed if name in symbols)
    table.add("functions of demo/start_order.txt the program has (context)",
              "%d of %d" % (have, len(listed)))


def screens(prog):
    """The minimal encoding and the bytes of the first frame and the redraw
    frame, from the capture run."""
    data = read_bytes(capture_path(prog))
    if not data:
        return None, None
    term = termmodel.replay(data)
    first = (termmodel.minimal_bytes(term.grid, (term.row, term.column)), len(data))
    redraw = None
    rpath = capture_path(prog, "redraw")
    if prog.redraw_key and os.path.exists(rpath):  # empty when nothing changed
        rdata = read_bytes(rpath)
        before, attr, cursor = term.copy_grid(), term.attr, (term.row, term.column)
        term.feed(rdata)
        redraw = (termmodel.minimal_bytes(term.grid, (term.row, term.column), before, attr,
                                          cursor), len(rdata))
    return first, redraw


def usage_stats(p, key, field):
    return stats([r[field] for r in p[key].runs if r.get(field, -1) >= 0]) if key in p else None


def usage_rows(table, p, scripts):
    def of(key, field):
        return usage_stats(p, key, field)

    size = getattr(p.get("demo"), "script_size", None)
    m = of("demo", "hwm_kb")
    if m is not None and size is not None:
        limit_kb = 1.1 * 1024 + 1.05 * size / 1024
        table.add("peak resident memory (VmHWM), demo (%s) (context)" % size_label(size),
                  fmt_mib(m), "1.1 MiB + 1.05 x %s = %.2f MiB" % (size_label(size),
                                                                 limit_kb / 1024),
                  m[0] / limit_kb, "(context)")
    context = [("floor-nolibc", "floor without a C library"), ("floor-static", "static C floor"),
               ("valikko", "valikko, 10-item menu"), ("boxed", "valikko, boxed 10-item menu"),
               ("header300", "valikko, 300-section header menu"),
               ("fgets-s300", "static fgets program, maximal script"),
               ("dialog", "dialog"), ("whiptail", "whiptail")]
    for key, label in context:
        if key in p:
            table.add("peak resident memory (VmHWM): %s (context)" % label,
                      fmt_mib(of(key, "hwm_kb")))
    for key, label in context[:3] + [("valikko-s300", "valikko, maximal script")] + context[4:]:
        if key in p:
            table.add("page faults / CPU time up to the first frame: %s (context)" % label,
                      "%s / %s" % (fmt_count(of(key, "minflt")), fmt_ms(of(key, "cpu_us"))))


def load_rows(table, loads, size):
    base = loads.get("as built")
    what = "maximal script (%s), in-process" % size_label(size)
    if base:
        r = ratio_of(base["cold_load"], base["cold_fgets"])
        table.add("first load in a fresh process, %s" % what, fmt_us(base["cold_load"]),
                  "first fgets pass " + fmt_us(base["cold_fgets"]), r, "(context)")
        if base["cold_faults"]:
            table.add("page faults of that first load (context)", fmt_count(base["cold_faults"]))
        r = ratio_of(base["load"], base["fgets"])
        table.add("warm load, %s" % what, fmt_us(base["load"]), "warm fgets " + fmt_us(base["fgets"]),
                  r, "(context)")
    for label in ("byte table", "SSE2"):
        form = loads.get(label)
        if not form:
            continue
        r = ratio_of(form["load"], form["fgets"])
        table.add("warm load, decoder fixed to the %s blocks (context)" % label,
                  fmt_us(form["load"]), "warm fgets " + fmt_us(form["fgets"]), r, "(context)")


# -- the whole run -------------------------------------------------------------

def add_redraw_programs(p, harness, exe):
    """The timed redraws: a key in the 300-section header menu, and the
    System command's round trip; each with its floor, which sends valikko's
    own frames (after running the same command)."""
    header = header_menu_script(os.path.join(CAPTURE_DIR, "header300.mnu"))
    subjects = [
        (Program("header300", [exe["valikko"], header], "Lopetus", "0", redraw_key="A",
                 redraw_marker="KYLLA", timed_redraw=True), [[exe["bench_floor"]]]),
        (Program("system", [exe["valikko"], os.path.join(HERE, "menu10_system.mnu")],
                 "Lopetus", "0", redraw_key="1", timed_redraw=True),
         [[exe["bench_floor"]], [exe["bench_floor_spawn"]]]),
    ]
    # The same key WARM_KEYS times in one write: the program's CPU time per
    # key with its caches warm, for context (the first key after a wait pays
    # for the caches and TLB entries the wait lost).
    subjects.append((Program("header300-warm", [exe["valikko"], header], "Lopetus", "0",
                             redraw_key="A" * WARM_KEYS, redraw_marker="KYLLA",
                             timed_redraw=True), []))
    for prog, floors in subjects:
        first = capture_first_frame(harness, prog, prog.redraw_key)
        redraw = read_bytes(capture_path(prog, "redraw"))
        if first is None or not redraw or b"\0" in redraw:
            note("%s: no first frame or redraw to time: its rows are skipped" % prog.name)
            continue
        prog.expect = termmodel.replay(first).grid
        prog.expect_redraw = redraw_grid(first, redraw)
        p[prog.name] = prog
        command = ["true"] if prog.name == "system" else []
        for floor_argv in floors:
            if not os.path.exists(floor_argv[0]):
                continue
            kind = "-spawn" if floor_argv[0] == exe["bench_floor_spawn"] else ""
            name = "floor-%s%s" % (prog.name, kind)
            p[name] = Program(name, floor_argv + [first, redraw] + command, prog.marker, "q",
                              redraw_key="r", redraw_marker=prog.redraw_marker,
                              timed_redraw=True, expect=prog.expect,
                              expect_redraw=prog.expect_redraw)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=int(os.environ.get("BENCH_RUNS", "31")))
    ap.add_argument("--markdown", help="also write the table to this file")
    args = ap.parse_args()
    bindir = os.path.join(os.path.abspath(args.build), "bin")
    harness = os.path.join(bindir, "pty_run")
    exe = {name: os.path.join(bindir, name) for name in
           ("valikko", "bench_floor", "bench_floor_nolibc", "bench_floor_dynamic",
            "bench_floor_spawn", "bench_fgets_floor")}
    for name in ("valikko", "bench_floor", "bench_fgets_floor"):
        if not os.path.exists(exe[name]):
            sys.exit("run_bench: %s was not built" % exe[name])
    for name in ("valikko", "bench_floor", "bench_fgets_floor"):
        if not is_static(exe[name]):
            note("%s is not linked statically: the floors compare other link forms" % name)
    table = Table()
    scripts = generated_scripts(bindir)

    # valikko's own first frames: the bytes the floors send.
    print("capturing valikko's first frames", file=sys.stderr)
    p = {}
    p["valikko"] = Program("valikko", [exe["valikko"], os.path.join(HERE, "menu10.mnu")],
                           "Lopetus", "0", redraw_key="1")
    p["boxed"] = Program("boxed", [exe["valikko"], os.path.join(HERE, "menu10_boxed.mnu")],
                         "Lopetus", "0", redraw_key="1")
    frame10 = capture_first_frame(harness, p["valikko"], "1")
    frame_boxed = capture_first_frame(harness, p["boxed"], "1")
    if frame10 is None or frame_boxed is None:
        sys.exit("run_bench: valikko did not show the 10-item menus")
    for key in ("valikko", "boxed"):
        p[key].expect = termmodel.replay(read_bytes(capture_path(p[key]))).grid

    def floor(name, path, frame, expect):
        return Program(name, [path, frame], "Lopetus", "q", expect=expect)

    p["floor-static"] = floor("floor-static", exe["bench_floor"], frame10, p["valikko"].expect)
    if os.path.exists(exe["bench_floor_nolibc"]):
        p["floor-nolibc"] = floor("floor-nolibc", exe["bench_floor_nolibc"], frame10,
                                  p["valikko"].expect)
    else:
        note("bench_floor_nolibc was not built (x86-64 Linux only): its rows are skipped")
    if os.path.exists(exe["bench_floor_dynamic"]):
        p["floor-dynamic"] = floor("floor-dynamic", exe["bench_floor_dynamic"], frame10,
                                   p["valikko"].expect)
    p["floor-boxed"] = floor("floor-boxed", exe["bench_floor"], frame_boxed, p["boxed"].expect)
    for peer in peer_programs():
        p[peer.name] = peer
    add_redraw_programs(p, harness, exe)
    demo = demo_program(bindir)
    if demo:
        p["demo"] = demo
    for sections, (path, _) in sorted(scripts.items()):
        v = Program("valikko-s%d" % sections, [exe["valikko"], path],
                    "Kohta 000.%02d" % 24, end="term")
        frame = capture_first_frame(harness, v)
        if frame is None:
            continue
        v.expect = termmodel.replay(frame).grid
        p[v.name] = v
        p["fgets-s%d" % sections] = Program("fgets-s%d" % sections,
                                            [exe["bench_fgets_floor"], path, frame],
                                            v.marker, "q", expect=v.expect)

    # The others' first frames, once untimed: the screen every later run
    # must show, and the bytes the frame-cost rows count.
    for prog in list(p.values()):
        if prog.expect is not None:
            continue
        data = capture_first_frame(harness, prog, prog.redraw_key)
        if data is None or not screen_is_right(prog, data):
            del p[prog.name]

    progs = list(p.values())
    print("first frames: %d runs of %d programs, interleaved, each run's screen checked"
          % (args.runs, len(progs)), file=sys.stderr)
    interleaved_runs(harness, progs, args.runs)
    checked = sum(len(x.runs) for x in progs)
    failed = sum(x.failed for x in progs)
    table.add("runs that showed the expected screen (all programs)", "%d of %d" % (
        checked, checked + failed), "", None, "all", failed == 0)

    goal_rows(table, p, scripts)
    first_frame_rows(table, p)
    cold_start_rows(table, p, scripts)
    redraw_rows(table, p)
    usage_rows(table, p, scripts)
    print("frame cost and system calls: strace and the terminal model", file=sys.stderr)
    frame_cost_rows(table, harness, p)
    start_order_row(table, exe["valikko"])

    if 300 in scripts:
        print("loading in-process: cold and warm, every decoder", file=sys.stderr)
        forms = load_forms(bindir)
        loads = load_bench(forms, scripts[300][0], max(10, args.runs)) if forms else {}
        load_rows(table, loads, scripts[300][1])

    print("Esc", file=sys.stderr)
    esc_prog = Program("valikko-esc", p["valikko"].argv, "Lopetus", "0")
    esc = []
    for _ in range(max(11, args.runs // 2)):
        rows = run_pty(harness, esc_prog, ["--esc"])
        if rows and rows[0]["frame_us"] >= 0 and rows[0]["esc_us"] >= 0:
            esc.append(rows[0]["esc_us"])
    s = stats(esc)
    table.add("bare Esc to the program acting on it", fmt_ms(s), "", None, "<= 30 ms",
              None if s is None else s[0] <= 30000)

    print("hot paths: Google Benchmark", file=sys.stderr)
    hot = hot_bench(bindir)
    w = hot.get("BM_WildmatWorst")
    table.add("wildmat, *a*a*a*a*a*a*a*a*b against 79 a", fmt_us(w), "", None, "< 10 us",
              None if w is None else w[0] < 10)
    for name, label in (("BM_MenuPass", "one menu pass, 25-item header menu, 300 sections"),
                        ("BM_ExpandNested", "expand_text, 999 chars, nested references"),
                        ("BM_ExpandPlain", "expand_text, 999 chars, no references")):
        if name in hot:
            table.add(label, fmt_us(hot[name]), "", None, "(context)")

    text = table.markdown()
    print()
    print(text)
    print()
    print("Machine: " + machine())
    print("Runs: %d first-frame runs per program, interleaved." % args.runs)
    for n in NOTES:
        print("Note: " + n)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text + "\n\nMachine: " + machine() + "\n")
            for n in NOTES:
                f.write("\nNote: " + n + "\n")
    shutil.rmtree(CAPTURE_DIR, ignore_errors=True)


if __name__ == "__main__":
    main()
