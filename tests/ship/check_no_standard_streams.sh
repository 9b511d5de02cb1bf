#!/bin/bash
# The programs a run starts (sundial, and doscmd twice) set up no C++
# streams, neither the standard ones before main nor a string stream
# later: that start-up (std::cin, std::cout, std::cerr and the locale
# they are made with, every facet of it) would be paid by every run, for
# messages that the platform writes and the interpreter's lines, which it
# shows through a console of its own. Looked for in the program's symbols
# (the streams' set-up and the locale's one-time set-up), defined or only
# referenced; skipped (77) without nm or on a stripped program.
#
#   check_no_standard_streams.sh PROGRAM
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PROGRAM" >&2; exit 2; }
command -v nm >/dev/null || { echo "SKIP: nm is not installed"; exit 77; }
symbols=$(nm -C "$1" 2>/dev/null) || { echo "SKIP: $1 has no symbols"; exit 77; }
[ -n "$symbols" ] || { echo "SKIP: $1 has no symbols"; exit 77; }
streams=$(grep -E 'std::ios_base::Init|std::locale::_S_initialize' <<<"$symbols" || true)
if [ -n "$streams" ]; then
  echo "FAIL: $1 sets up C++ streams or their locale:" >&2
  head -n 3 <<<"$streams" >&2
  exit 1
fi
echo "$1: no C++ streams to set up"
