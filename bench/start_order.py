"""Writes demo/start_order.txt: the functions the program runs when it
starts, draws its first frame, answers a key, runs a System command and
ends, in the order they first run.

The program is linked with its code in that order (lld's
--symbol-ordering-file), so a start touches a few 64 KiB windows of code
instead of nearly all of them: each fault of the code maps the 64 KiB
around it, and the resident code was close to all there is.

    python3 bench/start_order.py BUILD_DIR      (after make bench built it)

Each run is the program under callgrind in the benchmark's pty, on the
benchmark's menus: the boxed and the plain 10-item menu (a key that
redraws), the System one, the 300-section header menu and the maximal
script. Under valgrind the C library chooses its AVX2 string functions;
the other forms of each (the ones this processor may choose) follow it in
the list. Names the program no longer has are left out by the linker.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_bench  # noqa: E402

HERE = run_bench.HERE
OUTPUT = os.path.join(HERE, "..", "demo", "start_order.txt")
STRING_FORMS = re.compile(r"^(__\w+?)_(avx2|sse2|evex|avx512|sse4_2|sse42|avx|ssse3)(_\w+)?$")


def callgrind_functions(harness, prog, out_dir):
    out = os.path.join(out_dir, prog.name + ".callgrind")
    wrapper = ["valgrind", "--tool=callgrind", "--demangle=no", "--log-file=/dev/null",
               "--callgrind-out-file=" + out]
    extra = ["--redraw-key", prog.redraw_key] if prog.redraw_key else []
    if prog.redraw_marker:
        extra += ["--redraw-marker", prog.redraw_marker]
    rows = run_bench.run_pty(harness, prog, extra, wrapper, timeout=300)
    if not rows or not os.path.exists(out):
        sys.exit("start_order: %s did not run under callgrind" % prog.name)
    names = []
    for line in open(out, errors="replace"):
        m = re.match(r"^c?fn=\(\d+\) (\S+)", line)
        if m and not m.group(1).startswith("0x"):  # code without a symbol
            names.append(m.group(1).split("'")[0])
    return names


def with_string_forms(names, symbols):
    listed = []
    for name in names:
        listed.append(name)
        m = STRING_FORMS.match(name)
        if m:
            base = m.group(1) + "_"
            listed += sorted(s for s in symbols if s.startswith(base) and STRING_FORMS.match(s))
    seen = set()
    return [n for n in listed if not (n in seen or seen.add(n))]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: python3 bench/start_order.py BUILD_DIR")
    if not shutil.which("valgrind"):
        sys.exit("start_order: needs valgrind (apt-get install valgrind)")
    bindir = os.path.join(sys.argv[1], "bin")
    harness, valikko = os.path.join(bindir, "pty_run"), os.path.join(bindir, "valikko")
    header = os.path.join(run_bench.CAPTURE_DIR, "header300.mnu")
    run_bench.header_menu_script(header)
    maximal = run_bench.generated_scripts(bindir)[300][0]
    Program = run_bench.Program
    runs = [
        Program("boxed", [valikko, os.path.join(HERE, "menu10_boxed.mnu")], "Lopetus", "0"),
        Program("plain", [valikko, os.path.join(HERE, "menu10.mnu")], "Lopetus", "0",
                redraw_key="1"),
        Program("system", [valikko, os.path.join(HERE, "menu10_system.mnu")], "Lopetus", "0",
                redraw_key="1"),
        Program("header300", [valikko, header], "Lopetus", "0", redraw_key="A",
                redraw_marker="KYLLA"),
        Program("maximal", [valikko, maximal], "Kohta 000.24", end="term"),
    ]
    symbols = set(subprocess.run(["nm", valikko], capture_output=True, text=True)
                  .stdout.split())
    names = []
    with tempfile.TemporaryDirectory() as out_dir:
        for prog in runs:
            names += callgrind_functions(harness, prog, out_dir)
    listed = with_string_forms(names, symbols)
    with open(OUTPUT, "w") as out:
        out.write("\n".join(listed) + "\n")
    print("start_order: %d functions in %s" % (len(listed), os.path.relpath(OUTPUT)))


if __name__ == "__main__":
    main()
