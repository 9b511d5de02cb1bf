#!/bin/bash
# The systemd examples in DIR (sundial@.service and sundial@.timer) must
# pass "systemd-analyze verify" without a word, for an instance naming a
# working directory with a dash in it. The manual pages they name are
# looked up only with --installed (after the package is installed).
# The timer must start the service when the greeting changes (04:00, 12:00,
# 17:00, 22:00 local time, every day), as "systemd-analyze calendar"
# computes it in more than one time zone, and make up for a change missed
# while the machine was off (Persistent=true).
# The service must be hardened: "systemd-analyze security" rates its
# exposure below 5.0 (it rates a service with no hardening 9.2 UNSAFE).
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

failed=0
instance="$(systemd-escape --path /srv/norvel-c/SUNDIAL)"
complaints="$(cd "$dir" && systemd-analyze verify "$man" "./sundial@$instance.service" \
                "./sundial@$instance.timer" 2>&1)"
status=$?
if [ "$status" -ne 0 ] || [ -n "$complaints" ]; then
  echo "FAIL: systemd-analyze verify (status $status):"
  echo "$complaints"
  failed=1
else
  echo "ok   sundial@$instance.service and .timer"
fi

timer="$dir/sundial@.timer"
# The [Timer] section's settings, one "Key=value" a line.
timer_settings="$(sed -n '/^\[Timer\]/,/^\[/{/^[A-Za-z]/p}' "$timer")"

# Two days of the schedule from a midnight, as local times: the same four
# times on both days, whatever the zone (a time given in one fixed zone,
# or a schedule that is not daily, shows here). The day is one on which
# the clocks go forward in EST5EDT.
readonly kBandChanges="04:00:00 12:00:00 17:00:00 22:00:00"
expected="$kBandChanges $kBandChanges"
mapfile -t calendars < <(sed -n 's/^OnCalendar=//p' <<<"$timer_settings")
if [ ${#calendars[@]} -eq 0 ]; then
  echo "FAIL: $timer has no OnCalendar="
  failed=1
fi
for zone in UTC IST-5:30 EST5EDT; do
  # The elapses of every OnCalendar line together, in time order.
  elapses="$(TZ="$zone" systemd-analyze calendar --iterations=8 \
               --base-time='2027-03-14 00:00:00' "${calendars[@]}" 2>&1 |
             sed -n 's/^ *\(Next elapse\|Iter\. #[0-9]*\): [A-Za-z]* \([0-9-]* [0-9:]*\) .*/\2/p' |
             sort | head -n 8 | cut -d' ' -f2 | tr '\n' ' ')"
  if [ "${elapses% }" != "$expected" ]; then
    echo "FAIL: in TZ=$zone the timer starts at: ${elapses:-(nothing)}; expected: $expected"
    failed=1
  else
    echo "ok   in TZ=$zone the timer starts at $kBandChanges every day"
  fi
done

if grep -qx 'Persistent=true' <<<"$timer_settings"; then
  echo "ok   the timer makes up for a missed start (Persistent=true)"
else
  echo "FAIL: $timer has no Persistent=true in [Timer]"
  failed=1
fi
# Rated as written, without a running systemd; the highest rating that
# still passes is "4.9 OK".
readonly kHighestExposure=49
report="$(cd "$dir" && systemd-analyze security --offline=true "./sundial@$instance.service" 2>&1)"
exposure="$(sed -n 's/.*Overall exposure level for .*: \([0-9]*\)\.\([0-9]\) .*/\1\2/p' <<<"$report")"
if [ -z "$exposure" ]; then
  echo "FAIL: systemd-analyze security gave no rating:"
  echo "$report"
  failed=1
elif [ "$((10#$exposure))" -gt "$kHighestExposure" ]; then
  echo "FAIL: systemd-analyze security rates the service above 4.9:"
  grep -E '✗|Overall' <<<"$report"
  failed=1
else
  echo "ok   systemd-analyze security: $(grep -o 'Overall exposure level.*' <<<"$report")"
fi
exit "$failed"
