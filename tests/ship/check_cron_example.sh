#!/bin/bash
# The cron example CRONFILE (as configured, naming the programs) carried out
# as cron carries it out: its command with cron's % rules, by /bin/sh and
# by bash (a crontab may set SHELL), in cron's bare environment, on a
# scratch copy of the demo standing for /srv/norvel-c. A good run leaves
# the new screen and no failure line; a failed run (no SUNDIAL.CFG) ends
# the log with "YYYY-MM-DD HH:MM:SS sundial failed: N", N being the status
# that sundial itself gives.
#
#   check_cron_example.sh CRONFILE
set -uo pipefail
cronfile="${1:?usage: $0 CRONFILE}"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

mapfile -t entries < <(grep -v -e '^#' -e '^[[:space:]]*$' "$cronfile")
[ ${#entries[@]} -eq 1 ] || { echo "FAIL: $cronfile has ${#entries[@]} entries, not one"; exit 1; }
# Five time fields, then the command.
command="$(sed -E 's/^([^[:space:]]+[[:space:]]+){5}//' <<<"${entries[0]}")"
# cron ends the command at a bare % (the rest is its standard input) and
# turns \% into %.
if grep -q '\(^\|[^\\]\)%' <<<"$command"; then
  echo "FAIL: a bare % ends the command early: $command"
  exit 1
fi
command="${command//\\%/%}"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/sundial-cron-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
command="${command//\/srv\/norvel-c/$scratch/norvel-c}"
sundial="$(grep -o '[^ ]*/sundial\( \|$\)' <<<"$command" | tail -n 1 | tr -d ' ')"

# Runs the command as cron would, with SHELL; the log is $scratch/sundial.log.
run_as_cron() {
  env -i HOME="$scratch" LOGNAME=nobody SHELL="$1" PATH=/usr/bin:/bin \
    "$1" -c "$command" </dev/null >/dev/null 2>&1
}
fresh_host() {
  rm -rf "$scratch/norvel-c" "$scratch/sundial.log"
  cp -r "$source_dir/demo/drive_c" "$scratch/norvel-c"
  cp -r "$source_dir/demo/work" "$scratch/norvel-c/SUNDIAL"
}

failed=0
for shell in /bin/sh /bin/bash; do
  fresh_host
  run_as_cron "$shell"
  if grep -q failed "$scratch/sundial.log" ||
     ! grep -q '@PAUSE@' "$scratch/norvel-c/NORVEL/DISPLAY/WELCOME.SCR"; then
    echo "FAIL: a good run by $shell:"; cat "$scratch/sundial.log"; failed=1
  else
    echo "ok   a good run by $shell logs no failure"
  fi

  fresh_host
  rm "$scratch/norvel-c/SUNDIAL/SUNDIAL.CFG"
  expected_status=0
  (cd "$scratch/norvel-c/SUNDIAL" && DOS_DRIVE_C="$scratch/norvel-c" "$sundial" \
     </dev/null >/dev/null 2>&1) || expected_status=$?
  run_as_cron "$shell"
  last="$(tail -n 1 "$scratch/sundial.log" 2>/dev/null)"
  pattern="^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} sundial failed: $expected_status\$"
  if [ "$expected_status" -eq 0 ] || ! grep -Eq "$pattern" <<<"$last"; then
    echo "FAIL: a failed run (status $expected_status) by $shell logs: ${last:-(nothing)}"; failed=1
  else
    echo "ok   a failed run by $shell logs: $last"
  fi
done
exit "$failed"
