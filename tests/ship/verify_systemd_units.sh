#!/bin/bash
# The systemd examples in DIR (sundial@.service and sundial@.timer) must
# pass "systemd-analyze verify" without a word, for an instance naming a
# working directory with a dash in it. The manual pages they name are
# looked up only with --installed (after the package is installed).
# Skipped (77) without systemd.
#
#   verify_systemd_units.sh [--installed] DIR
set -uo pipefail
readonly kSkip=77
man=--man=no
[ "${1:-}" = --installed ] && { man=--man=yes; shift; }
dir="${1:?usage: $0 [--installed] DIR}"
command -v systemd-analyze >/dev/null ||
  { echo "SKIP: systemd-analyze is not installed"; exit "$kSkip"; }

instance="$(systemd-escape --path /srv/norvel-c/SUNDIAL)"
complaints="$(cd "$dir" && systemd-analyze verify "$man" "./sundial@$instance.service" \
                "./sundial@$instance.timer" 2>&1)"
status=$?
if [ "$status" -ne 0 ] || [ -n "$complaints" ]; then
  echo "FAIL: systemd-analyze verify (status $status):"
  echo "$complaints"
  exit 1
fi
echo "ok   sundial@$instance.service and .timer"
