#!/bin/bash
# The run's own program sets up no standard C++ streams before main: that
# start-up (std::cin, std::cout, std::cerr and the locale they are made
# with) would be paid by every run for the two messages of --help and
# --version, which the platform writes. Looked for in the program's
# symbols, defined or only referenced; skipped (77) without nm or on a
# stripped program.
#
#   check_no_streams.sh PROGRAM
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PROGRAM" >&2; exit 2; }
command -v nm >/dev/null || { echo "SKIP: nm is not installed"; exit 77; }
symbols=$(nm -C "$1" 2>/dev/null) || { echo "SKIP: $1 has no symbols"; exit 77; }
[ -n "$symbols" ] || { echo "SKIP: $1 has no symbols"; exit 77; }
streams=$(grep -F 'std::ios_base::Init' <<<"$symbols" || true)
if [ -n "$streams" ]; then
  echo "FAIL: $1 sets up the standard streams before main:" >&2
  head -n 3 <<<"$streams" >&2
  exit 1
fi
echo "$1: no standard streams to set up"
