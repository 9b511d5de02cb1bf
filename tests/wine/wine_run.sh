#!/bin/bash
# Runs a Windows program under Wine for the cross build's tests: a quiet
# Wine, a prefix of its own (WINEPREFIX, or one beside this build), and a
# server started with no pipe on its standard streams, since the first
# client's streams stay open in the server for as long as it lives and
# ctest would wait on them.
set -euo pipefail
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-${SUNDIAL_WINEPREFIX:-$PWD/wineprefix}}"
mkdir -p "$WINEPREFIX"
{
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i </dev/null >/dev/null 2>&1 9>&-
    wineserver -w 9>&-
  fi
  # A server that lingers a little after its last client: fast runs in a
  # row, no server left behind for long. Nothing started here may keep the
  # lock's descriptor, or every later run waits for the server to end.
  if wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
} 9>"$WINEPREFIX/.sundial-lock"
exec wine "$@"
