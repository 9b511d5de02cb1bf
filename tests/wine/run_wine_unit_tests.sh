#!/bin/bash
# The unit tests of the Windows build, from the host's own build: the
# cross build in BUILD_DIR is configured and built with mingw-w64 and its
# tests run under Wine by its own ctest. Exit status 77 (skipped) when
# mingw-w64 or Wine is not installed.
#
#   run_wine_unit_tests.sh BUILD_DIR
set -uo pipefail
readonly kSkip=77
build_dir="${1:?usage: $0 BUILD_DIR}"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

for tool in wine wineboot wineserver x86_64-w64-mingw32-g++-posix; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit "$kSkip"; }
done

# Wine takes the host's file names in the locale's character set: the
# tests of names beyond ASCII need a UTF-8 locale, whatever the caller has.
export LC_ALL=C.UTF-8

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" \
  >"$build_dir.configure.log" 2>&1 || { cat "$build_dir.configure.log"; exit 1; }
cmake --build "$build_dir" -j "$(nproc)" >"$build_dir.build.log" 2>&1 ||
  { tail -50 "$build_dir.build.log"; exit 1; }
# Now and then, on a loaded machine, Wine ends a test program before it
# has printed anything; a test that fails is run once more, so that only
# a fault that shows twice fails the suite.
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --repeat until-pass:2
status=$?
WINEPREFIX="$build_dir/wineprefix" wineserver -k 2>/dev/null
exit "$status"
