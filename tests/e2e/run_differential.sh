#!/usr/bin/env bash
# Searches for host situations on which sundial-check and the run that
# follows disagree, for SECONDS (default 60), from a random first seed (or
# SUNDIAL_DIFF_FROM), in several workers side by side; as root every
# other worker runs as the unprivileged user nobody. Each disagreement is
# printed with its seed; replay one with
#   SUNDIAL_DIFF_SEED=N BUILD/tests/e2e/sundial_e2e_tests --gtest_filter=DifferentialSearch.Replay
# Usage: tests/e2e/run_differential.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
build=${2:-build}

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target sundial_e2e_tests -j"$(nproc)" >/dev/null
tests=$(realpath "$build/tests/e2e/sundial_e2e_tests")

first=${SUNDIAL_DIFF_FROM:-$(( (RANDOM << 30 | RANDOM << 15 | RANDOM) ))}
workers=$(( $(nproc) / 2 ))
[ "$workers" -ge 1 ] || workers=1
[ "$workers" -le 8 ] || workers=8
logs=$(mktemp -d "${TMPDIR:-/tmp}/sundial-diff.XXXXXX")
chmod 755 "$logs"
trap 'rm -rf "$logs"' EXIT
echo "searching for ${seconds} s in $workers workers from seed $first (SUNDIAL_DIFF_FROM=$first repeats it)"

as_user=()
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  if ! "${as_user[@]}" test -x "$tests" -a -r "$(dirname "$tests")/../../doscmd"; then
    echo "nobody may not run the tests in $build: every worker runs as $(id -un)"
    as_user=()
  fi
fi

pids=()
for ((i = 0; i < workers; ++i)); do
  from=$(( first + i * 1000000000 ))
  run=()
  if [ ${#as_user[@]} -gt 0 ] && (( i % 2 == 1 )); then run=("${as_user[@]}"); fi
  # The search stops itself after SECONDS; the timeout is for a hang.
  (env SUNDIAL_DIFF_FROM="$from" SUNDIAL_DIFF_SECONDS="$seconds" \
     timeout --kill-after=10 $(( seconds + 120 )) ${run[@]+"${run[@]}"} "$tests" \
     --gtest_filter=DifferentialSearch.ForAWhile >"$logs/worker-$i.log" 2>&1) &
  pids+=($!)
done

failed=0
for ((i = 0; i < workers; ++i)); do
  who=$([ ${#as_user[@]} -gt 0 ] && (( i % 2 == 1 )) && echo "as nobody" || echo "as $(id -un)")
  if wait "${pids[$i]}"; then status=0; else status=$?; failed=1; fi
  summary=$(grep -E '^[0-9]+ situations' "$logs/worker-$i.log" || echo "no summary")
  echo "worker $i ($who, from seed $(( first + i * 1000000000 ))): $summary, status $status"
  grep -E '^(seed|  the same)' "$logs/worker-$i.log" | sort -u || true
  grep '^known disagreement' "$logs/worker-$i.log" | sed 's/): seed .*/)/' | sort | uniq -c || true
  grep -qE '^[0-9]+ situations' "$logs/worker-$i.log" || tail -n 20 "$logs/worker-$i.log"
done
exit "$failed"
