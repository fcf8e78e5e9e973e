"""Runs the benchmarks and probes in a release build and prints one table of figures.

    python3 scripts/bench_report.py BIN

BIN is the folder of the release build's programs (scripts/bench builds them). Each section
of the report is one function that measures and adds its rows; SECTIONS lists them in the
order of the table. The Google Benchmark programs are read through their JSON output.
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

OFFSCREEN = dict(os.environ, QT_QPA_PLATFORM="offscreen")
# The virtual screen for the start-up probes, which must show a real window.
XVFB_SCREEN = "-screen 0 1024x768x24"


class Report:
    """The rows of the table: what was measured, the figure, and the goal if there is one."""

    def __init__(self):
        self.rows = []

    def row(self, what, figure, goal=""):
        self.rows.append((what, figure, goal))
        print(f"  {what}: {figure}", file=sys.stderr)

    def print_table(self):
        width = max(len(r[0]) for r in self.rows)
        print(f"\n{'measure'.ljust(width)}  {'figure':<60}  goal")
        for what, figure, goal in self.rows:
            print(f"{what.ljust(width)}  {figure:<60}  {goal}")


def run(args, env=OFFSCREEN):
    return subprocess.run(args, env=env, check=True, capture_output=True, text=True).stdout


SECONDS_PER_UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def benchmark_key(run_name):
    """A run's function and arguments ("ChangeSequence/1000"), without the options that the
    library writes into the name ("LineSplit/min_time:1.000", ".../real_time")."""
    parts = run_name.split("/")
    return "/".join(parts[:1] + [p for p in parts[1:] if ":" not in p and not p.endswith("_time")])


def benchmark(program, *args):
    """Runs a Google Benchmark program; returns its runs by benchmark_key, each the run's JSON
    object with "seconds", its real time per iteration, added. Where a benchmark ran several
    times, the run of median real time stands for it."""
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "runs.json")
        run([program, *args, f"--benchmark_out={out}", "--benchmark_out_format=json"])
        with open(out, encoding="utf-8") as f:
            runs = json.load(f)["benchmarks"]
    by_name = {}
    for r in runs:
        if r.get("run_type") == "iteration":
            r["seconds"] = r["real_time"] * SECONDS_PER_UNIT[r["time_unit"]]
            by_name.setdefault(benchmark_key(r["run_name"]), []).append(r)
    return {name: sorted(rs, key=lambda r: r["seconds"])[(len(rs) - 1) // 2]
            for name, rs in by_name.items()}


def decode_pass(report, bin_dir):
    """The decode pass against a bare line split of the same text."""
    runs = benchmark(f"{bin_dir}/decode_bench", "--benchmark_min_time=1")
    split = runs["LineSplit"]["seconds"]

    def speed(name):
        return runs[name]["text_bytes"] / 1e6 / runs[name]["seconds"]

    report.row("decode pass, 10 MB of UTF-16 text", f"{speed('DecodePass'):.0f} MB/s")
    report.row("bare line split of the same text", f"{speed('LineSplit'):.0f} MB/s")
    report.row("decode pass / line split speed", f"{split / runs['DecodePass']['seconds']:.2f}",
               ">= 0.25")
    report.row("every frame decoded (as the command line does) / line split",
               f"{split / runs['DecodeEveryFrame']['seconds']:.2f}")


def large_log(report, bin_dir):
    """A 50 MB beacon log through kestavo_decode, and pasted into the window."""
    work = tempfile.mkdtemp()
    try:
        log = os.path.join(work, "beacon50.txt")
        run([f"{bin_dir}/make_beacon_log", "50", log])
        size = os.path.getsize(log) / 1e6

        def decode_seconds():
            start = time.perf_counter()
            subprocess.run([f"{bin_dir}/kestavo_decode", log], env=OFFSCREEN, check=True,
                           stdout=subprocess.DEVNULL)
            return time.perf_counter() - start

        best = min(decode_seconds() for _ in range(3))
        report.row(f"kestavo_decode, {size:.0f} MB beacon log to CSV",
                   f"{best:.2f} s, {size / best:.1f} MB/s")

        with open(log, encoding="utf-8", newline="") as f:
            as2 = sum(1 for line in f.read().split("\r\n")
                      if len(c := line.upper().replace(" ", "")) == 17 and c.startswith("AS2"))
        seconds, counted = run([f"{bin_dir}/window_probe", "paste", log]).split()
        whole = "all of them" if int(counted) == as2 else f"of {as2}: NOT ALL"
        report.row(f"paste of the {size:.0f} MB log into the window, decoded, window responsive "
                   "again", f"{float(seconds):.1f} s ({counted} AS2 frames counted, {whole})")
    finally:
        shutil.rmtree(work)


def keystroke(report, bin_dir):
    """The window's whole change sequence per keystroke, against the bare decode pass."""
    runs = benchmark(f"{bin_dir}/window_bench")
    sizes = sorted(int(name.split("/")[1]) for name in runs if name.startswith("ChangeSequence/"))
    for lines in sizes:
        seq = runs[f"ChangeSequence/{lines}"]["seconds"]
        bare = runs[f"BareDecodePass/{lines}"]["seconds"]
        goal = "<= 16.7 ms" if lines == 10000 else ""
        report.row(f"keystroke at {lines:,} lines: change sequence", f"{seq * 1000:.3f} ms", goal)
        report.row(f"keystroke at {lines:,} lines: / bare decode pass", f"{seq / bare:.2f}", "<= 2")


def timed(args, env):
    """Wall time of one process, and the peak resident memory (MB) that it reports."""
    start = time.perf_counter()
    done = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          check=True, text=True)
    elapsed = time.perf_counter() - start
    peak = done.stdout.split()
    return elapsed, int(peak[-1]) / 1024 if peak else 0.0


def startup_figures(bin_dir, env, runs=15):
    """Median start-up time and peak memory of the window and of a bare Qt window."""
    figures = {}
    for name, program in (("app", "window_probe"), ("bare", "bare_window_probe")):
        args = [f"{bin_dir}/{program}"] + (["start"] if name == "app" else [])
        timed(args, env)  # warm the file cache
        samples = [timed(args, env) for _ in range(runs)]
        figures[name] = (statistics.median(s[0] for s in samples),
                         statistics.median(s[1] for s in samples))
    return figures


def startup(report, bin_dir):
    """Start-up to the first shown window, and peak memory, against a bare Qt window: on a
    virtual X display of its own where xvfb-run is there, else on the offscreen platform."""
    if shutil.which("xvfb-run"):
        where = "Xvfb"
        out = run(["xvfb-run", "-a", "-s", XVFB_SCREEN, sys.executable, os.path.abspath(__file__),
                   "--startup-figures", bin_dir], env=os.environ)
        figures = json.loads(out)
    else:
        where = "offscreen"
        figures = startup_figures(bin_dir, OFFSCREEN)
    (app_t, app_m), (bare_t, bare_m) = figures["app"], figures["bare"]
    report.row(f"start to first shown window ({where})", f"{app_t * 1000:.0f} ms vs bare Qt window "
               f"{bare_t * 1000:.0f} ms: {app_t / bare_t:.2f}x", "<= 1.5x")
    report.row("peak memory at start-up", f"{app_m:.1f} MB vs bare Qt window {bare_m:.1f} MB: "
               f"{app_m / bare_m:.2f}x", "<= 1.5x")


def memory_after_edits(report, bin_dir):
    """Resident memory after many one-character edits of the input box."""
    before, after, loglines = run([f"{bin_dir}/window_probe", "edits", "1000", "10000"]).split()
    report.row("memory after 10,000 edits of a 1,000-line text",
               f"{float(after):.0f} MB (from {float(before):.0f} MB; the log then holds "
               f"{int(loglines):,} lines)")


SECTIONS = [decode_pass, large_log, keystroke, startup, memory_after_edits]


def main(argv):
    if len(argv) == 3 and argv[1] == "--startup-figures":
        # The start-up section's own run, inside xvfb-run: the probes take its display.
        env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
        print(json.dumps(startup_figures(argv[2], env)))
        return 0
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    report = Report()
    print("measuring ...", file=sys.stderr)
    for section in SECTIONS:
        section(report, argv[1])
    report.print_table()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
