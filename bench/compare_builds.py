#!/usr/bin/env python3
"""Compares whole runs of two builds of sundial, in alternating pairs.

    bench/compare_builds.py BUILD_A BUILD_B [PAIRS]   (default 3000)

Each BUILD directory holds sundial and doscmd. The runs alternate A, B,
then B, A, on the same scratch host, the files put back before each run,
so that a machine busy with other work slows both alike; hyperfine, which
runs all of one command before the next, cannot give that. The figures are
the wall time from starting sundial to its end (a Python fork and exec
included, the same for both) and the share of pairs in which B was faster.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def make_host(scratch):
    display = os.path.join(scratch, "host", "norvel", "display")
    work = os.path.join(scratch, "work")
    os.makedirs(display)
    shutil.copytree(os.path.join(ROOT, "demo", "work"), work)
    old = os.path.join(ROOT, "demo", "drive_c", "NORVEL", "DISPLAY", "WELCOME.SCR")
    return display, work, old


def put_back(display, work, old):
    shutil.copy(old, os.path.join(display, "WELCOME.SCR"))
    for name in ("KILLOLD.BAT", "MAKENEW.BAT", "WELCOME.SCR"):
        try:
            os.remove(os.path.join(work, name))
        except FileNotFoundError:
            pass


def timed_run(build, scratch, work):
    env = dict(os.environ, DOS_DRIVE_C=os.path.join(scratch, "host"),
               COMSPEC=os.path.join(build, "doscmd"))
    start = time.perf_counter_ns()
    done = subprocess.run([os.path.join(build, "sundial")], cwd=work, env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    elapsed = (time.perf_counter_ns() - start) / 1e6
    if done.returncode != 0:
        sys.exit(f"compare_builds.py: {build}/sundial ended with status {done.returncode}")
    return elapsed


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    builds = [os.path.abspath(b) for b in sys.argv[1:3]]
    pairs = int(sys.argv[3]) if len(sys.argv) == 4 else 3000
    with tempfile.TemporaryDirectory(prefix="sundial-compare.") as scratch:
        display, work, old = make_host(scratch)
        times = {b: [] for b in builds}
        for i in range(pairs):
            for build in (builds if i % 2 == 0 else builds[::-1]):
                put_back(display, work, old)
                times[build].append(timed_run(build, scratch, work))
    for build in builds:
        t = times[build]
        print(f"{build}: median {statistics.median(t):.2f} ms, "
              f"mean {statistics.mean(t):.2f} ± {statistics.stdev(t):.2f} ms")
    a, b = times[builds[0]], times[builds[1]]
    faster = sum(x > y for x, y in zip(a, b)) / pairs
    print(f"{builds[1]} faster in {faster:.0%} of {pairs} pairs")


if __name__ == "__main__":
    main()
