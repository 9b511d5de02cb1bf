#!/bin/bash
# sundial-check.exe beside sundial.exe under Wine: on the same scratch
# hosts (drive C of a scratch prefix, Wine's own cmd.exe), the check must
# foresee the run's exit status and leave every file as it was.
#
#   run_wine_check.sh [--build-dir DIR]
#
# The cross build in DIR (default: build-win-check beside the sources) is
# configured if need be and its two programs built.
# Exit status: 0 all passed, 1 some failed, 77 skipped (no mingw-w64 or
# no Wine here).
set -uo pipefail

skip_label="Wine check scenarios not run"
source "$(dirname "${BASH_SOURCE[0]}")/wine_lib.sh"

build_dir="$kSourceDir/build-win-check"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR]" >&2; exit 2 ;;
  esac
done

build_programs() { build_windows_programs "$build_dir" sundial sundial-check; }

start_wine() {
  start_wine_prefix sundial-wine-check
  cp "$build_dir/sundial.exe" "$drive_c/BIN/SUNDIAL.EXE"
  cp "$build_dir/sundial-check.exe" "$drive_c/BIN/CHECK.EXE"
}

fresh_world() {
  chmod -R u+w "$drive_c/NORVEL" "$work" 2>/dev/null
  rm -rf "$drive_c/NORVEL" "$work" "$drive_c/SHELLDIR"
  mkdir -p "$display" "$work"
  printf 'WELCOME TO NORVEL\r\n' >"$work/WELCOME.TPL"
  printf 'OLD SCREEN\r\n' >"$display/WELCOME.SCR"
  printf '%s\r\n' "First line" "Second line" 0 "Good morning" "Good afternoon" "Good evening" \
    '"Hello, night owl"' 10 15 WELCOME.SCR WELCOME.TPL >"$work/SUNDIAL.CFG"
}

# A cmd.exe command line before the program (or "rem"), standard streams
# to files.
run_in_work() {  # prefix-command program-with-arguments
  in_wine "$work" "$scratch/out" "$scratch/err" wine cmd.exe /c "$1&& $2"
}

snapshot() {
  (cd "$drive_c" && find NORVEL WORK -print0 | sort -z | xargs -0 -r stat -c '%n %A %s' &&
    find NORVEL WORK -type f -print0 | sort -z | xargs -0 -r md5sum)
}

failed=()
# The check first, then the run, on the same host: the statuses agree and
# the check changed nothing. A check that only warns foresees a run that
# ends 0: it gives its own status last.
scenario() {  # name run-status arrange prefix-command expected-finding [check-status]
  local name="$1" expected="$2" arrange="$3" prefix="$4" finding="$5" before check_status
  local check_expected="${6:-$2}"
  fresh_world
  eval "$arrange"
  before="$(snapshot)"
  run_in_work "$prefix" 'C:\BIN\CHECK.EXE --at=09:30'
  check_status=$status
  local problems=()
  [ "$(snapshot)" = "$before" ] || problems+=("the check changed the host")
  grep -qF -- "$finding" "$scratch/out" || problems+=("no finding '$finding': $(cat "$scratch/out")")
  run_in_work "$prefix" 'C:\BIN\SUNDIAL.EXE'
  [ "$check_status" -eq "$check_expected" ] ||
    problems+=("check exit status $check_status, expected $check_expected")
  [ "$status" -eq "$expected" ] || problems+=("sundial exit status $status, expected $expected")
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    printf '    %s\n' "${problems[@]}"
    failed+=("$name")
  fi
}

# "/?" asks for help, as --help does, and changes nothing.
help_on_windows() {
  fresh_world
  local before asking problems=()
  before="$(snapshot)"
  for asking in --help '/?'; do
    run_in_work rem "C:\BIN\CHECK.EXE $asking"
    [ "$status" -eq 0 ] || problems+=("$asking: exit status $status")
    grep -qF "Usage: sundial-check" "$scratch/out" || problems+=("$asking: $(cat "$scratch/out")")
  done
  [ "$(snapshot)" = "$before" ] || problems+=("asking for help changed the host")
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok   help_on_windows"
  else
    echo "FAIL help_on_windows"
    printf '    %s\n' "${problems[@]}"
    failed+=(help_on_windows)
  fi
}

main() {
  need_tools
  build_programs
  start_wine
  local started=$SECONDS
  scenario clean_host 0 ':' 'rem' 'No findings: the next run rebuilds C:\NORVEL\DISPLAY\WELCOME.SCR'
  scenario missing_settings_file 52 'rm "$work/SUNDIAL.CFG"' 'rem' 'SUNDIAL.CFG: error: there is no such file in C:\WORK'
  scenario missing_display_directory 76 'rm -rf "$display"' 'rem' 'sundial-check: error: C:\NORVEL\DISPLAY does not exist'
  scenario comspec_unset 5 ':' 'set COMSPEC=' 'sundial-check: error: environment: COMSPEC is not set'
  scenario comspec_is_a_directory 51 'mkdir -p "$drive_c/SHELLDIR"' 'set COMSPEC=C:\SHELLDIR' 'is not a program'
  scenario hidden_leftover_batch_file 0 'printf "ECHO OLD\r\n" >"$work/KILLOLD.BAT"' \
    'attrib +h KILLOLD.BAT' 'KILLOLD.BAT in C:\WORK is left from a run that ended early (hidden or system)' 1
  scenario system_leftover_batch_file 0 'printf "ECHO OLD\r\n" >"$work/MAKENEW.BAT"' \
    'attrib +s MAKENEW.BAT' 'MAKENEW.BAT in C:\WORK is left from a run that ended early (hidden or system)' 1
  scenario read_only_template 75 'chmod a-w "$work/WELCOME.TPL"' 'rem' 'the copy keeps the attribute'
  # Wine run by root writes into any directory, whatever its mode.
  if [ "$(id -u)" -ne 0 ]; then
    scenario working_directory_not_writable 75 'chmod 555 "$work"' 'rem' 'C:\WORK is not writable'
    scenario display_directory_not_writable 53 'chmod 555 "$display"' 'rem' 'C:\NORVEL\DISPLAY is not writable'
  else
    echo "skip working_directory_not_writable, display_directory_not_writable: root writes anywhere"
  fi
  help_on_windows
  echo "Wine check scenarios: ${#failed[@]} failed, in $((SECONDS - started)) s"
  [ ${#failed[@]} -eq 0 ]
}

main
