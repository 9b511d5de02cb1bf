#!/usr/bin/env bash
# Builds SUNDIAL and runs one complete rebuild of the demo host's display
# screen in a scratch copy of demo/, then shows the screen it made: its
# bytes, and as a caller sees it, through sundial-preview in colour.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"

# The first build takes about half a minute: its progress is shown.
echo "== Building sundial, doscmd, sundial-check and sundial-preview in $build"
cmake -S "$top" -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target sundial doscmd sundial-check sundial-preview

scratch="$build/demo-run"
rm -rf "$scratch"
cp -r "$top/demo" "$scratch"
screen="$scratch/drive_c/NORVEL/DISPLAY/WELCOME.SCR"
before=$(cat -v "$screen")

# On a terminal the program clears the screen at its start and end, so the
# report comes after it.
status=0
(cd "$scratch/work" && DOS_DRIVE_C="$scratch/drive_c" COMSPEC="$build/doscmd" "$build/sundial") || status=$?
echo
echo "== sundial ran at $(date +%H:%M) in $scratch/work; exit status: $status"
echo "== Before:"
echo "$before"
echo "== After (^M is the carriage return of each line end):"
cat -v "$screen"
echo "== Left in the working directory: $(ls "$scratch/work" | tr '\n' ' ')"
echo "== As a caller sees it (sundial-preview, @FIRST@ and @SYSTEMCALLS@ filled with samples):"
(cd "$scratch/work" && DOS_DRIVE_C="$scratch/drive_c" "$build/sundial-preview" --color=always) || status=$?
exit "$status"
