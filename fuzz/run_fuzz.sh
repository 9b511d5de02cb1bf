#!/bin/sh
# Builds the field-reader fuzz targets with clang++ in build-fuzz and runs
# them for SECONDS (default 60) on the seeds in fuzz/corpus, with the words
# in fuzz/field_reader.dict. Exits non-zero when
# libFuzzer finds a crash, a sanitizer report or a broken check; the input
# that did it is left in build-fuzz/findings/. Ends with the number of
# inputs run per second in each session.
set -eu

seconds=${1:-60}
case $seconds in
  ''|*[!0-9]*) echo "usage: $0 SECONDS" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
jobs=$(nproc 2>/dev/null || echo 4)

cmake -S "$root" -B "$build" -DSUNDIAL_FUZZ=ON -DSUNDIAL_TESTS=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target field_reader_fuzz field_reader_fuzz_fast -j "$jobs" >/dev/null

# Three sessions, each adding what it finds to its own first directory so
# the committed seeds stay as they are. Most of the time goes to inputs of
# up to 4 KiB in the build without AddressSanitizer, which runs three
# times as fast; then the build with it runs every input kept so far and goes on
# fuzzing them; then a sixth of the time, with AddressSanitizer too, goes
# to inputs long enough for a text field to pass 32,750 bytes, from seeds
# that long: lines of 32,750, 32,751 and 33,000 bytes, every field a text,
# buffer lengths 128 and 256.
findings=$build/findings
small=$build/corpus-small
large=$build/corpus-large
mkdir -p "$findings" "$small" "$large"
for length in 32750 32751 33000; do
  seed=$large/long_text_$length
  [ -f "$seed" ] && continue
  printf '\177\377\000\000\000\000' >"$seed"
  head -c "$length" /dev/zero | tr '\000' 'a' >>"$seed"
  printf '\r\nafter\r\n' >>"$seed"
done

large_seconds=$((seconds / 6))
[ "$large_seconds" -gt 0 ] || large_seconds=1
checked_seconds=$(((seconds - large_seconds) / 5))
[ "$checked_seconds" -gt 0 ] || checked_seconds=1
fast_seconds=$((seconds - large_seconds - checked_seconds))
[ "$fast_seconds" -gt 0 ] || fast_seconds=1

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
# fuzz TARGET LOG ARGS...: one session, shown as it runs and kept in LOG
# for its rate.
fuzz() {
  target=$1
  log=$2
  shift 2
  { "$build/fuzz/$target" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -reload=0 \
      -dict="$root/fuzz/field_reader.dict" -artifact_prefix="$findings/" "$@" 2>&1
    echo "$?" >"$log.status"; } | tee "$log" >&2
  session=$(cat "$log.status")
  [ "$session" -eq 0 ] || status=$session
}
rate() {
  sed -n 's/^stat::average_exec_per_sec: *//p' "$1" | tail -n 1
}
fast_log=$build/session-small-fast.log
checked_log=$build/session-small-asan.log
large_log=$build/session-large.log
rm -f "$fast_log" "$checked_log" "$large_log"
fuzz field_reader_fuzz_fast "$fast_log" -max_total_time="$fast_seconds" -max_len=4096 \
  "$small" "$root/fuzz/corpus"
if [ "$status" -eq 0 ]; then
  fuzz field_reader_fuzz "$checked_log" -max_total_time="$checked_seconds" -max_len=4096 \
    "$small" "$root/fuzz/corpus"
fi
if [ "$status" -eq 0 ]; then
  fuzz field_reader_fuzz "$large_log" -max_total_time="$large_seconds" -max_len=40000 \
    "$large" "$root/fuzz/corpus"
fi
found=0
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
  echo "field_reader_fuzz: found something (status $status); inputs in $findings:" >&2
  ls -l "$findings" >&2
  found=1
else
  echo "field_reader_fuzz: nothing found in ${seconds}s"
fi
echo "field_reader_fuzz: inputs per second on small inputs (up to 4 KiB): $(rate "$fast_log")"
if [ -f "$checked_log" ]; then
  echo "field_reader_fuzz: the same with AddressSanitizer: $(rate "$checked_log")"
fi
if [ -f "$large_log" ]; then
  echo "field_reader_fuzz: on large inputs (up to 40,000 bytes), with AddressSanitizer: $(rate "$large_log")"
fi
exit "$found"
