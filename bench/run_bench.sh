#!/bin/sh
# Times one complete run of build/sundial (with build/doscmd as COMSPEC)
# against bench/reference.sh, which does the same job with rm, cp, mv and
# printf: wall time with hyperfine over repeated runs, and peak resident
# memory from getrusage. Before every run the scratch files are put back:
# the old screen in the display directory, no batch files, no stray copy.
#
#   bench/run_bench.sh [RUNS]     (default 200; build first with cmake)
#
# Prerequisites: hyperfine, python3 and GNU time (apt-get install
# hyperfine python3 time); it stops and names the one that is missing.
#
# SUNDIAL and DOSCMD may name other binaries to measure.
set -eu

runs=${1:-200}
root=$(cd "$(dirname "$0")/.." && pwd)
sundial=${SUNDIAL:-$root/build/sundial}
doscmd=${DOSCMD:-$root/build/doscmd}
reference=$root/bench/reference.sh
rss_runs=${RSS_RUNS:-50}
for tool in hyperfine python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || {
    echo "run_bench.sh: $tool is needed (apt-get install ${tool##*/})" >&2
    exit 2
  }
done
for program in "$sundial" "$doscmd"; do
  [ -x "$program" ] || { echo "run_bench.sh: no $program; build first" >&2; exit 2; }
done
# The runs happen in a scratch directory.
sundial=$(cd "$(dirname "$sundial")" && pwd)/$(basename "$sundial")
doscmd=$(cd "$(dirname "$doscmd")" && pwd)/$(basename "$doscmd")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sundial-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
host=$scratch/host
work=$scratch/work
mkdir -p "$host/norvel/display" "$work"
printf 'First line\r\nSecond line\r\n0\r\nGood morning\r\nGood afternoon\r\nGood evening\r\n"Hello, night owl"\r\n10\r\n15\r\nWELCOME.SCR\r\nWELCOME.TPL\r\n' \
  >"$work/SUNDIAL.CFG"
printf '@X0FWelcome to the board\r\n@X07Today: files, mail and doors\r\n' >"$work/WELCOME.TPL"
printf 'last time'"'"'s screen\r\n' >"$scratch/old.scr"

cat >"$scratch/prepare.sh" <<PREPARE
cp "$scratch/old.scr" "$host/norvel/display/WELCOME.SCR"
rm -f "$work/KILLOLD.BAT" "$work/MAKENEW.BAT" "$work/WELCOME.SCR"
PREPARE
# For doscmd alone: the batch file that the second command of a run carries out.
cat >"$scratch/prepare_doscmd.sh" <<PREPARE
sh "$scratch/prepare.sh"
printf 'COPY WELCOME.TPL WELCOME.SCR\r\nMOVE WELCOME.SCR C:\\\\NORVEL\\\\DISPLAY\r\n' >"$work/MAKENEW.BAT"
PREPARE

export DOS_DRIVE_C="$host"
export COMSPEC="$doscmd"
cd "$work"

# Both must leave the same screen behind.
sh "$scratch/prepare.sh"; "$sundial" >/dev/null 2>&1 || true; cp "$host/norvel/display/WELCOME.SCR" "$scratch/by_sundial"
sh "$scratch/prepare.sh"; "$reference" >/dev/null 2>&1 || true; cp "$host/norvel/display/WELCOME.SCR" "$scratch/by_reference"
if ! cmp -s "$scratch/by_sundial" "$scratch/by_reference"; then
  echo "run_bench.sh: sundial and the reference script left different screens" >&2
  exit 1
fi

hyperfine --shell=none --warmup 5 --runs "$runs" --prepare "sh $scratch/prepare.sh" \
  --export-json "$scratch/times.json" -n sundial "$sundial" -n reference.sh "$reference" \
  >"$scratch/hyperfine.txt"

# Peak resident set size, from GNU time's %M (ru_maxrss of the child it
# waited for). That figure covers the child and every descendant it waited
# for, so it is the largest single process of the run: sundial or a doscmd
# it started; sh, date, rm, cp or mv for the script. It is taken from a
# small launcher on purpose: Linux carries a process's peak across exec, so
# a child forked from a big interpreter would report the interpreter's size.
peak_kib() {
  prepare=$1; shift
  peak=0 i=0
  while [ "$i" -lt "$rss_runs" ]; do
    sh "$scratch/$prepare"
    /usr/bin/time -f %M -o "$scratch/rss" "$@" >/dev/null 2>&1 || true
    kib=$(tail -n 1 "$scratch/rss")
    [ "$kib" -gt "$peak" ] && peak=$kib
    i=$((i + 1))
  done
  echo "$peak"
}
sundial_kib=$(peak_kib prepare.sh "$sundial")
reference_kib=$(peak_kib prepare.sh "$reference")
doscmd_kib=$(peak_kib prepare_doscmd.sh "$doscmd" /C MAKENEW)
floor_kib=$(peak_kib prepare.sh true)

python3 - "$scratch/times.json" "$runs" "$rss_runs" \
  "$sundial_kib" "$reference_kib" "$doscmd_kib" "$floor_kib" <<'PY'
import json, sys

path, runs, rss_runs, sundial_kib, reference_kib, doscmd_kib, floor_kib = sys.argv[1:]
with open(path) as f:
    times = {r["command"]: r for r in json.load(f)["results"]}

def mib(kib):
    return f"{int(kib) / 1024:9.2f} MiB"

def wall(t):
    return f"{t['mean'] * 1000:.2f} ± {t['stddev'] * 1000:.2f} ms"

print(f"{'':24} {'wall time (mean ± sd)':>22} {'peak RSS':>13}")
print(f"{'sundial (whole run)':24} {wall(times['sundial']):>22} {mib(sundial_kib)}")
print(f"{'reference.sh':24} {wall(times['reference.sh']):>22} {mib(reference_kib)}")
print(f"{'doscmd /C MAKENEW alone':24} {'':>22} {mib(doscmd_kib)}")
print(f"{'true (launcher floor)':24} {'':>22} {mib(floor_kib)}")
ratio = times["sundial"]["mean"] / times["reference.sh"]["mean"]
print(f"\nsundial / reference.sh wall time: {ratio:.2f}; {runs} timed runs each after 5 warm-up runs;")
print(f"peak RSS: the largest process of a run, highest of {rss_runs} runs each.")
PY
