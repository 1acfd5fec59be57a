#!/usr/bin/env python3
"""Runs every benchmark side by side and prints one results table.

    python3 bench/run_bench.py BUILD_DIR [--runs N] [--markdown FILE]

Start-up times come from bench/pty_run (an 80x25 pty), write counts from
strace, frame bytes from the pty and from strace, the minimal encoding from a
replay of the captured output in a small terminal model (termmodel.py),
loading from bench_load, the hot paths from bench_hot (Google Benchmark).
Every ratio compares figures taken in this same run.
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

NOTES = []

# valikko as `make build` links it (fully static where the toolchain can,
# else with the C++ runtime linked in statically), then the two link forms
# on their own.
LINK_VARIANTS = ["valikko_static", "valikko_full_static"]
LINK_LABEL = {"valikko": "as built", "valikko_static": "libstdc++ static",
              "valikko_full_static": "fully static (-static)"}


def note(text):
    if text in NOTES:
        return
    NOTES.append(text)
    print("note: " + text, file=sys.stderr)


# -- running programs in the pty ----------------------------------------------

class Program:
    def __init__(self, name, argv, marker, key, cwd=None, redraw_key=None, end="key"):
        self.name, self.argv, self.marker, self.key = name, argv, marker, key
        self.cwd, self.redraw_key, self.end = cwd, redraw_key, end
        self.runs = []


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
    out = subprocess.run(args, capture_output=True, text=True, timeout=timeout, env=bench_env())
    lines = [l for l in out.stdout.splitlines() if "frame_us=" in l]
    return [parse_line(l) for l in lines]


def bench_env():
    env = dict(os.environ)
    env.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.pop("DIALOGRC", None)
    return env


def peak_kb(r):
    return max(r.get("hwm_kb", -1), r.get("maxrss_kb", -1))


# -- strace: write calls and bytes per frame ----------------------------------

WRITE_RE = re.compile(r"^(?:\d+\s+)?(\d+\.\d+)\s+(?:(write|writev|pwrite64)\((\d+),.*?"
                      r"|<\.\.\. (write|writev|pwrite64) resumed>.*?)\)\s+=\s+(-?\d+)")


def strace_frames(harness, prog):
    """(writes, bytes) of the first frame and, with a redraw key, of the
    redraw frame: writes are split by the times the keys were sent."""
    if not shutil.which("strace"):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "trace")
        extra = ["--timeout", "15000"]
        if prog.redraw_key:
            extra += ["--redraw-key", prog.redraw_key]
        wrapper = ["strace", "-f", "-qq", "-ttt", "-e", "trace=write,writev,pwrite64", "-o", log]
        rows = run_pty(harness, prog, extra, wrapper)
        if not rows or rows[0]["frame_us"] < 0 or not os.path.exists(log):
            return None
        key1 = rows[0]["key1_rt_us"] / 1e6 if rows[0]["key1_rt_us"] > 0 else None
        key2 = rows[0]["key2_rt_us"] / 1e6
        first, redraw = [0, 0], [0, 0]
        with open(log, errors="replace") as f:
            for line in f:
                if "<unfinished" in line:
                    continue
                m = WRITE_RE.match(line)
                if not m:
                    continue
                t, n = float(m.group(1)), int(m.group(5))
                if key1 is not None and t >= key1 and t < key2:
                    target = redraw
                elif t < (key1 if key1 is not None else key2):
                    target = first
                else:
                    continue
                target[0] += 1
                target[1] += max(n, 0)
        return {"first": first, "redraw": redraw if prog.redraw_key else None}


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


def fmt_mib(s):
    return "n/a" if s is None else "%.2f MiB (%.2f-%.2f)" % tuple(v / 1024 for v in s)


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


# -- the parts -----------------------------------------------------------------

def menu_programs(bindir):
    menu10 = os.path.join(HERE, "menu10.mnu")
    progs = {
        "floor": Program("floor", [os.path.join(bindir, "bench_floor")], "Lopetus", "q"),
        "valikko": Program("valikko", [os.path.join(bindir, "valikko"), menu10], "Lopetus", "0",
                           redraw_key="1"),
    }
    # The same program linked two other ways, to see what linking costs.
    for variant in LINK_VARIANTS:
        progs[variant] = Program(variant, [os.path.join(bindir, variant), menu10], "Lopetus", "0")
    pairs = []
    for i, item in enumerate(ITEMS):
        pairs += [str((i + 1) % 10), item]
    for tool in ("dialog", "whiptail"):
        path = shutil.which(tool)
        if not path:
            note("%s is not installed (apt-get install -y %s): its rows are skipped" % (tool, tool))
            continue
        progs[tool] = Program(tool, [path, "--title", TITLE, "--menu", "Valitse", "20", "50",
                                     "10"] + pairs, "Lopetus", "\\r")
    return progs


def demo_program(bindir, name="valikko"):
    demo_dir = os.path.join(ROOT, "demo")
    script = os.path.join(demo_dir, "valikko.mnu")
    if not os.path.exists(script):
        note("demo/valikko.mnu is missing: the demo rows are skipped")
        return None
    # The start menu's last item text ends the frame; its first key ends the
    # program, or SIGTERM when the start menu has no way out.
    marker, key, redraw = demo_marker_and_keys(script)
    return Program("demo-" + name, [os.path.join(bindir, name), "valikko.mnu"], marker,
                   key or "", cwd=demo_dir, redraw_key=redraw, end="key" if key else "term")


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


def first_frames(harness, progs, runs):
    order = list(progs.values())
    for r in range(runs):
        # Rotate the order so that no program always follows the same one.
        for prog in order[r % len(order):] + order[:r % len(order)]:
            capture = ["--capture", capture_path(prog)] if r == 0 else []
            if prog.redraw_key and r == 0:
                capture += ["--redraw-key", prog.redraw_key, "--capture-redraw",
                            capture_path(prog, "redraw")]
            rows = run_pty(harness, prog, capture)
            if rows:
                prog.runs.append(rows[0])
            if r == 0 and (not rows or rows[0]["frame_us"] < 0):
                note("%s showed no complete frame (marker %r)" % (prog.name, prog.marker))


CAPTURE_DIR = tempfile.mkdtemp(prefix="valikko_bench_")


def capture_path(prog, kind="first"):
    return os.path.join(CAPTURE_DIR, "%s.%s" % (prog.name, kind))


def frame_stats(prog, key="frame_us"):
    return stats([r[key] for r in prog.runs if r.get(key, -1) >= 0])


def screens(prog):
    """The replayed first frame and redraw frame: (terminal, minimal bytes)."""
    path = capture_path(prog)
    if not os.path.exists(path):
        return None, None
    data = open(path, "rb").read()
    if not data:
        return None, None
    term = termmodel.replay(data)
    first = (term, termmodel.minimal_bytes(term.grid, (term.row, term.column)), len(data))
    redraw = None
    rpath = capture_path(prog, "redraw")
    if prog.redraw_key and os.path.exists(rpath):
        before, attr, cursor = term.copy_grid(), term.attr, (term.row, term.column)
        rdata = open(rpath, "rb").read()
        term.feed(rdata)
        redraw = (term, termmodel.minimal_bytes(term.grid, (term.row, term.column), before, attr,
                                                cursor), len(rdata))
    return first, redraw


def load_bench(bindir, runs):
    exe = os.path.join(bindir, "bench_load")
    if not os.path.exists(exe):
        note("bench_load was not built: the loading row is skipped")
        return None
    path = os.path.join(CAPTURE_DIR, "maximal.mnu")
    subprocess.run([exe, "--write", path], check=True)
    out = subprocess.run([exe, "--runs", str(runs), path], capture_output=True, text=True)
    if out.returncode != 0:
        note("bench_load failed: " + out.stderr.strip())
        return None
    rows = [dict(re.findall(r"(\w+)=([\d.]+)", l)) for l in out.stdout.splitlines()]
    load = stats([float(r["load_us"]) for r in rows])
    fgets = stats([float(r["fgets_us"]) for r in rows])
    return load, fgets, rows[0].get("sections"), os.path.getsize(path)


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


# -- the whole run -------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=int(os.environ.get("BENCH_RUNS", "31")))
    ap.add_argument("--markdown", help="also write the table to this file")
    args = ap.parse_args()
    bindir = os.path.join(os.path.abspath(args.build), "bin")
    harness = os.path.join(bindir, "pty_run")
    table = Table()

    progs = menu_programs(bindir)
    demos = {name: demo_program(bindir, name) for name in ["valikko"] + LINK_VARIANTS}
    demo = demos["valikko"]
    timed = dict(progs)
    for d in demos.values():
        if d:
            timed[d.name] = d
    print("first frames: %d runs of %d programs, interleaved" % (args.runs, len(timed)),
          file=sys.stderr)
    first_frames(harness, timed, args.runs)

    floor, val = progs["floor"], progs["valikko"]
    f_floor, f_val = frame_stats(floor), frame_stats(val)
    r = ratio_of(f_val, f_floor)
    table.add("first frame, 10-item menu: valikko vs floor", fmt_ms(f_val),
              "floor " + fmt_ms(f_floor), r, "<= 1.3x", check(r, 1.3))
    for tool in ("dialog", "whiptail"):
        if tool in progs:
            f_tool = frame_stats(progs[tool])
            r = ratio_of(f_val, f_tool)
            table.add("first frame: valikko vs %s" % tool, fmt_ms(f_val),
                      "%s %s" % (tool, fmt_ms(f_tool)), r, "<= 0.5x", check(r, 0.5))
    for variant in LINK_VARIANTS:
        f_variant = frame_stats(progs[variant])
        r = ratio_of(f_variant, f_floor)
        table.add("first frame: valikko linked %s, vs floor" % LINK_LABEL[variant],
                  fmt_ms(f_variant), "floor " + fmt_ms(f_floor), r, "(<= 1.3x)", check(r, 1.3))
    if demo:
        table.add("first frame: demo main menu", fmt_ms(frame_stats(demo)), "", None, "(context)")

    # Frame cost.
    print("frame cost: strace and the terminal model", file=sys.stderr)
    frame_subjects = [("10-item menu", val)] + ([("demo main menu", demo)] if demo else [])
    for label, prog in frame_subjects:
        traced = strace_frames(harness, prog)
        first, redraw = screens(prog)
        if traced is None:
            note("strace is not available or the traced run failed for %s: write counts "
                 "are skipped, bytes come from the pty" % prog.name)
        for kind, screen, counts in (("first frame", first, traced and traced["first"]),
                                     ("redraw", redraw, traced and traced["redraw"])):
            if screen is None:
                continue
            _, minimal, pty_bytes = screen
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
        if tool in progs:
            traced = strace_frames(harness, progs[tool])
            first, _ = screens(progs[tool])
            if traced and first:
                table.add("write calls / bytes per frame: %s (context)" % tool,
                          "%d / %d B" % tuple(traced["first"]),
                          "minimal encoding %d B" % first[1], traced["first"][1] / first[1],
                          "(context)")
    fl_first, _ = screens(floor)
    v_first, _ = screens(val)
    if fl_first and v_first and fl_first[0].grid != v_first[0].grid:
        note("the floor's screen differs from valikko's 10-item menu screen:\n%s\n---\n%s"
             % (fl_first[0].text(), v_first[0].text()))

    # Memory.
    def mem(prog):
        return stats([peak_kb(r) for r in prog.runs if peak_kb(r) > 0])
    m_dialog = mem(progs["dialog"]) if "dialog" in progs else None
    for name, prog in demos.items():
        if prog is None:
            continue
        label = "demo, " + LINK_LABEL[name]
        m = mem(prog)
        ok = None if m is None else m[0] <= 1536
        table.add("peak RSS, %s" % label, fmt_mib(m), "", None, "<= 1.5 MiB", ok)
        if m_dialog:
            r = ratio_of(m, m_dialog)
            table.add("peak RSS, %s, vs dialog" % label, fmt_mib(m), "dialog " + fmt_mib(m_dialog),
                      r, "<= 0.5x", check(r, 0.5))
    table.add("peak RSS, floor (context)", fmt_mib(mem(floor)))
    if "whiptail" in progs:
        table.add("peak RSS, whiptail (context)", fmt_mib(mem(progs["whiptail"])))

    # Loading, and the memory of the maximal script.
    print("loading", file=sys.stderr)
    loaded = load_bench(bindir, max(11, args.runs))
    if loaded:
        load, fgets, sections, size = loaded
        r = ratio_of(load, fgets)
        table.add("loading the maximal script (%s sections, %d KiB)" % (sections, size // 1024),
                  fmt_us(load), "fgets " + fmt_us(fgets), r, "<= 2x", check(r, 2.0))
        for name in ["valikko"] + LINK_VARIANTS:
            big = Program("maximal-" + name, [os.path.join(bindir, name),
                                               os.path.join(CAPTURE_DIR, "maximal.mnu")],
                          "Kohta 000.24", "", end="term")
            for _ in range(5):
                rows = run_pty(harness, big)
                if rows:
                    big.runs.append(rows[0])
            table.add("peak RSS, maximal script, %s (context)" % LINK_LABEL[name],
                      fmt_mib(mem(big)))

    # Esc.
    print("Esc", file=sys.stderr)
    esc_prog = Program("valikko-esc", val.argv, "Lopetus", "0")
    esc = []
    for _ in range(max(11, args.runs // 2)):
        rows = run_pty(harness, esc_prog, ["--esc"])
        if rows and rows[0]["frame_us"] >= 0 and rows[0]["esc_us"] >= 0:
            esc.append(rows[0]["esc_us"])
    s = stats(esc)
    table.add("bare Esc to the program acting on it", fmt_ms(s), "", None, "<= 30 ms",
              None if s is None else s[0] <= 30000)

    # Hot paths.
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
