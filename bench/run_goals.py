#!/usr/bin/env python3
"""The speed goals of a whole run, in alternating pairs on one scratch host.

    bench/run_goals.py [BUILD] [PAIRS]   (default build-release, 300 pairs)

BUILD holds the programs as shipped: a Release build, linked statically
(cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DSUNDIAL_TESTS=OFF
&& cmake --build build-release -j8). Two comparisons, each of PAIRS pairs,
the two sides of a pair run one right after the other, in turns first:

  script  sundial (with doscmd) against bench/reference.sh, the script an
          operator would write (date, rm, cp, mv, printf); goal: at most 0.6
  floor   sundial against sundial with COMSPEC=/bin/true, whose interpreter
          starts do nothing: what the run costs beyond them; goal: at most 1.1

The files are put back before every run, so a burst of other work on the
machine slows both sides of a pair alike. A run's time is from spawning it
to reaping it (os.posix_spawn, the same for both sides). The figures: the
medians and their ratio, the mean ratio, and the share of pairs in which
sundial was the faster; the load average before and after is printed, as
a busy machine makes every figure worse. The scratch host lies in the
temporary directory (TMPDIR, /tmp by default), whose file system weighs
on both sides that change files (sundial with doscmd, the script) and not
on the floor: TMPDIR=/dev/shm measures on tmpfs.
"""
import os
import shutil
import statistics
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REFERENCE = os.path.join(ROOT, "bench", "reference.sh")
GOALS = {"script": 0.6, "floor": 1.1}

SETTINGS = (b"First line\r\nSecond line\r\n0\r\nGood morning\r\nGood afternoon\r\n"
            b"Good evening\r\n\"Hello, night owl\"\r\n10\r\n15\r\nWELCOME.SCR\r\nWELCOME.TPL\r\n")
TEMPLATE = b"@X0FWelcome to the board\r\n@X07Today: files, mail and doors\r\n"
OLD_SCREEN = b"last time's screen\r\n"


class Host:
    """The scratch drive C: and working directory of the runs."""

    def __init__(self, scratch):
        self.drive = os.path.join(scratch, "host")
        self.display = os.path.join(self.drive, "norvel", "display")
        self.work = os.path.join(scratch, "work")
        os.makedirs(self.display)
        os.makedirs(self.work)
        for name, text in (("SUNDIAL.CFG", SETTINGS), ("WELCOME.TPL", TEMPLATE)):
            with open(os.path.join(self.work, name), "wb") as f:
                f.write(text)

    def put_back(self):
        with open(os.path.join(self.display, "WELCOME.SCR"), "wb") as f:
            f.write(OLD_SCREEN)
        for name in ("KILLOLD.BAT", "MAKENEW.BAT", "WELCOME.SCR"):
            try:
                os.remove(os.path.join(self.work, name))
            except FileNotFoundError:
                pass

    def screen(self):
        with open(os.path.join(self.display, "WELCOME.SCR"), "rb") as f:
            return f.read()


def run(host, program, interpreter):
    """One run from a put-back host: its wall time in ms and its status."""
    host.put_back()
    env = {"PATH": "/usr/bin:/bin", "TZ": "UTC", "DOS_DRIVE_C": host.drive, "COMSPEC": interpreter}
    null = os.open(os.devnull, os.O_RDWR)
    os.chdir(host.work)
    start = time.perf_counter_ns()
    pid = os.posix_spawn(program, [program], env,
                         file_actions=[(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1),
                                       (os.POSIX_SPAWN_DUP2, null, 2)])
    _, status = os.waitpid(pid, 0)
    elapsed = (time.perf_counter_ns() - start) / 1e6
    os.close(null)
    return elapsed, os.waitstatus_to_exitcode(status)


def pairs(host, sides, count):
    """count pairs of the two sides, in turns first; their times."""
    times = ([], [])
    for i in range(count):
        order = (0, 1) if i % 2 == 0 else (1, 0)
        for side in order:
            elapsed, _ = run(host, *sides[side])
            times[side].append(elapsed)
    return times


def report(name, labels, times):
    a, b = times
    ratio = statistics.median(a) / statistics.median(b)
    mean_ratio = statistics.mean(x / y for x, y in zip(a, b))
    faster = sum(x < y for x, y in zip(a, b)) / len(a)
    verdict = "met" if ratio <= GOALS[name] else f"missed by {ratio - GOALS[name]:.2f}"
    print(f"{name}: {labels[0]} median {statistics.median(a):.2f} ms "
          f"(mean {statistics.mean(a):.2f} ± {statistics.stdev(a):.2f}), "
          f"{labels[1]} median {statistics.median(b):.2f} ms "
          f"(mean {statistics.mean(b):.2f} ± {statistics.stdev(b):.2f})")
    print(f"{name}: ratio of medians {ratio:.2f}, mean of pair ratios {mean_ratio:.2f}, "
          f"sundial faster in {faster:.0%} of {len(a)} pairs; goal at most {GOALS[name]}: {verdict}")


def main():
    if len(sys.argv) > 3 or (len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help")):
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-release"))
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    sundial, doscmd = os.path.join(build, "sundial"), os.path.join(build, "doscmd")
    for program in (sundial, doscmd):
        if not os.access(program, os.X_OK):
            sys.exit(f"run_goals.py: no {program}; build first (see --help)")
    with tempfile.TemporaryDirectory(prefix="sundial-goals.") as scratch:
        host = Host(scratch)
        # Both must leave the same screen behind, or the script is no yardstick.
        screens = []
        for side in ((sundial, doscmd), (REFERENCE, doscmd)):
            _, status = run(host, *side)
            if status != 0:
                sys.exit(f"run_goals.py: {side[0]} ended with status {status}")
            screens.append(host.screen())
        if screens[0] != screens[1]:
            sys.exit("run_goals.py: sundial and the reference script left different screens")
        for _ in range(10):  # warm-up
            run(host, sundial, doscmd)
            run(host, REFERENCE, doscmd)
        print(f"load average before: {os.getloadavg()[0]:.2f}; {os.cpu_count()} CPUs; {build}; "
              f"scratch host in {scratch}")
        sundial_run = (sundial, doscmd)
        report("script", ("sundial", "reference.sh"),
               pairs(host, (sundial_run, (REFERENCE, doscmd)), count))
        report("floor", ("sundial", "COMSPEC=/bin/true"),
               pairs(host, (sundial_run, (sundial, "/bin/true")), count))
        print(f"load average after: {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
