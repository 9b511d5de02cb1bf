#!/bin/bash
# The operator tools as shipped (built, installed or packaged) on a scratch
# copy of demo/: sundial-check finds nothing to say and exits 0;
# sundial-preview writes the demo's screen as an HTML page and as a PNG
# picture 640 pixels wide (80 columns of 8), and with --next the page of
# the screen the next run would make, with its greeting line.
#
#   check_operator_tools.sh SUNDIAL-CHECK SUNDIAL-PREVIEW DOSCMD
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 SUNDIAL-CHECK SUNDIAL-PREVIEW DOSCMD" >&2; exit 2; }
source "$(dirname "${BASH_SOURCE[0]}")/demo_copy.sh"
check="$(full_path "$1")"
preview="$(full_path "$2")"
doscmd="$(full_path "$3")"
copy_demo tools
cd "$scratch/work"
export DOS_DRIVE_C="$scratch/drive_c" COMSPEC="$doscmd"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The demo is clean; root is told only to leave the run to the host's user.
clean='^No findings'
[ "$(id -u)" -eq 0 ] && clean='^sundial-check: note: this check runs as root'
status=0
"$check" </dev/null >"$scratch/check.out" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! grep -q "$clean" "$scratch/check.out" ||
   [ "$(grep -c ': \(error\|warning\|note\): ' "$scratch/check.out")" -gt 1 ]; then
  fail "sundial-check ended with $status: $(cat "$scratch/check.out")"
else
  echo "ok   sundial-check: no findings, status 0"
fi

# The page of a screen: an HTML document holding the screen's text.
check_page() {
  local page="$1" text="$2"
  head -n 1 "$page" | grep -qx '<!DOCTYPE html>' && grep -qF -- "$text" "$page"
}
if "$preview" --html="$scratch/screen.html" </dev/null 2>"$scratch/preview.err" &&
   check_page "$scratch/screen.html" "Yesterday"; then
  echo "ok   sundial-preview --html"
else
  fail "sundial-preview --html: $(cat "$scratch/preview.err")"
fi
if "$preview" --next --at=09:30 --html="$scratch/next.html" </dev/null 2>"$scratch/preview.err" &&
   check_page "$scratch/next.html" "Good morning"; then
  echo "ok   sundial-preview --next --html"
else
  fail "sundial-preview --next --html: $(cat "$scratch/preview.err")"
fi

# A PNG begins with its signature and the IHDR chunk, whose first field is
# the width.
if "$preview" --png="$scratch/screen.png" </dev/null 2>"$scratch/preview.err" &&
   [ "$(head -c 20 "$scratch/screen.png" | od -An -tx1 | tr -d ' \n')" = \
     "89504e470d0a1a0a0000000d4948445200000280" ]; then
  echo "ok   sundial-preview --png: a picture 640 pixels wide"
else
  fail "sundial-preview --png: $(cat "$scratch/preview.err")"
fi
exit "$failed"
