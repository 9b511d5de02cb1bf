#!/bin/bash
# One run of the programs as shipped (built, installed or packaged) on a
# scratch copy of demo/: the run must end with status 0, leave the demo's
# template (up to its end mark) with the three added lines as the screen,
# and no batch file behind. The clock is not set: the greeting may be any
# of the four.
#
#   check_demo_run.sh SUNDIAL DOSCMD
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SUNDIAL DOSCMD" >&2; exit 2; }
source "$(dirname "${BASH_SOURCE[0]}")/demo_copy.sh"
sundial="$(full_path "$1")"
doscmd="$(full_path "$2")"
copy_demo demo
screen="$scratch/drive_c/NORVEL/DISPLAY/WELCOME.SCR"

status=0
(cd "$scratch/work" && DOS_DRIVE_C="$scratch/drive_c" COMSPEC="$doscmd" "$sundial" \
   </dev/null >"$scratch/out" 2>&1) || status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: $sundial ended with status $status: $(cat "$scratch/out")"
  exit 1
fi

# The template is copied up to its end mark (0x1A), then the lines follow.
template="$(head -c -1 "$source_dir/demo/work/WELCOME.TPL" | od -An -tx1 -v | tr -d ' \n')"
for greeting in "Good morning" "Good afternoon" "Good evening" "Hello, night owl"; do
  line="@X0A$greeting, @X0F@FIRST@@X0A ,you are caller number@X0F @SYSTEMCALLS@"
  expected="$template$(printf '%s\r\n \r\n@PAUSE@\r\n' "$line" | od -An -tx1 -v | tr -d ' \n')"
  if [ "$(od -An -tx1 -v "$screen" | tr -d ' \n')" = "$expected" ]; then
    leftover="$(ls "$scratch/work" | grep -v -x -e SUNDIAL.CFG -e WELCOME.TPL -e SUNDIAL.LCK || true)"
    if [ -n "$leftover" ]; then
      echo "FAIL: left in the working directory: $leftover"
      exit 1
    fi
    echo "ok: $sundial rebuilt the demo screen ($greeting)"
    exit 0
  fi
done
echo "FAIL: the screen is not the template with the added lines:"
cat -A "$screen"
exit 1
