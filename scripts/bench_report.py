"""Runs the benchmarks and probes in a release build and prints one table of figures."""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BIN = sys.argv[1]
ENV = dict(os.environ, QT_QPA_PLATFORM="offscreen")


def run(args, env=ENV):
    return subprocess.run(args, env=env, check=True, capture_output=True, text=True).stdout


def timed(args, env):
    """Wall time of one process, and the peak resident memory (MB) that it reports."""
    start = time.perf_counter()
    done = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          check=True, text=True)
    elapsed = time.perf_counter() - start
    peak = done.stdout.split()
    return elapsed, int(peak[-1]) / 1024 if peak else 0.0


def startup(args, env, runs=15):
    timed(args, env)  # warm the file cache
    samples = [timed(args, env) for _ in range(runs)]
    return statistics.median(s[0] for s in samples), statistics.median(s[1] for s in samples)


rows = []


def row(what, figure, goal=""):
    rows.append((what, figure, goal))
    print(f"  {what}: {figure}", file=sys.stderr)


print("measuring ...", file=sys.stderr)

# Decode pass against a bare line split.
out = run([f"{BIN}/decode_bench", "--benchmark_min_time=1"])
speeds = dict(re.findall(r"^(\w+)\s+([\d.]+) MB/s", out, re.M))
ratios = dict(re.findall(r"^(\w+)\s+[\d.]+ MB/s\s+([\d.]+) of", out, re.M))
row("decode pass, 10 MB of UTF-16 text", f"{float(speeds['DecodePass']):.0f} MB/s")
row("bare line split of the same text", f"{float(speeds['LineSplit']):.0f} MB/s")
row("decode pass / line split speed", f"{float(ratios['DecodePass']):.2f}", ">= 0.25")
row("every frame decoded (as the command line does) / line split",
    f"{float(ratios['DecodeEveryFrame']):.2f}")

# kestavo_decode on a 50 MB log.
work = tempfile.mkdtemp()
try:
    log = os.path.join(work, "beacon50.txt")
    run([f"{BIN}/make_beacon_log", "50", log])
    size = os.path.getsize(log) / 1e6
    def decode_seconds():
        start = time.perf_counter()
        subprocess.run([f"{BIN}/kestavo_decode", log], env=ENV, check=True,
                       stdout=subprocess.DEVNULL)
        return time.perf_counter() - start

    best = min(decode_seconds() for _ in range(3))
    row(f"kestavo_decode, {size:.0f} MB beacon log to CSV", f"{best:.2f} s, {size / best:.1f} MB/s")

    with open(log, encoding="utf-8", newline="") as f:
        as2 = sum(1 for line in f.read().split("\r\n")
                  if len(c := line.upper().replace(" ", "")) == 17 and c.startswith("AS2"))
    paste = run([f"{BIN}/window_probe", "paste", log]).split()
    whole = "all of them" if int(paste[1]) == as2 else f"of {as2}: NOT ALL"
    row(f"paste of the {size:.0f} MB log into the window, decoded, window responsive again",
        f"{float(paste[0]):.1f} s ({paste[1]} AS2 frames counted, {whole})")
finally:
    shutil.rmtree(work)

# The change sequence per keystroke.
out = run([f"{BIN}/window_bench"])
for lines, seq, bare, ratio in re.findall(r"^\s+(\d+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)$", out, re.M):
    goal = "<= 16.7 ms" if lines == "10000" else ""
    row(f"keystroke at {int(lines):,} lines: change sequence", f"{float(seq):.3f} ms", goal)
    row(f"keystroke at {int(lines):,} lines: / bare decode pass", f"{float(ratio):.2f}", "<= 2")

# Start-up to the first shown window, and peak memory, against a bare Qt window.
display_env = dict(os.environ)
display_env.pop("QT_QPA_PLATFORM", None)
xvfb = None
if shutil.which("Xvfb"):
    xvfb = subprocess.Popen(["Xvfb", ":97", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    display_env["DISPLAY"] = ":97"
    time.sleep(1.0)
else:
    display_env = ENV
try:
    app_t, app_m = startup([f"{BIN}/window_probe", "start"], display_env)
    bare_t, bare_m = startup([f"{BIN}/bare_window_probe"], display_env)
finally:
    if xvfb:
        xvfb.terminate()
        xvfb.wait()
where = "Xvfb" if xvfb else "offscreen"
row(f"start to first shown window ({where})", f"{app_t * 1000:.0f} ms vs bare Qt window "
    f"{bare_t * 1000:.0f} ms: {app_t / bare_t:.2f}x", "<= 1.5x")
row("peak memory at start-up", f"{app_m:.1f} MB vs bare Qt window {bare_m:.1f} MB: "
    f"{app_m / bare_m:.2f}x", "<= 1.5x")

before, after, loglines = run([f"{BIN}/window_probe", "edits", "1000", "10000"]).split()
row("memory after 10,000 edits of a 1,000-line text",
    f"{float(after):.0f} MB (from {float(before):.0f} MB; the log then holds {int(loglines):,} lines)")

width = max(len(r[0]) for r in rows)
print(f"\n{'measure'.ljust(width)}  {'figure':<60}  goal")
for what, figure, goal in rows:
    print(f"{what.ljust(width)}  {figure:<60}  {goal}")
