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

# The lock files that the runs leave are not what the check or a refused
# run may be judged by.
snapshot() {
  (cd "$drive_c" &&
    find NORVEL WORK ! -name SUNDIAL.LCK -print0 | sort -z | xargs -0 -r stat -c '%n %A %s' &&
    find NORVEL WORK -type f ! -name SUNDIAL.LCK -print0 | sort -z | xargs -0 -r md5sum)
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
  [ -z "$run_touches_nothing" ] || [ "$(snapshot)" = "$before" ] ||
    problems+=("the run changed the host")
  [ "$check_status" -eq "$check_expected" ] ||
    problems+=("check exit status $check_status, expected $check_expected")
  [ "$status" -eq "$expected" ] || problems+=("sundial exit status $status, expected $expected")
  report "$name" "${problems[@]}"
}

report() {  # name problem...
  local name="$1"
  shift
  if [ $# -eq 0 ]; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    printf '    %s\n' "$@"
    failed+=("$name")
  fi
}

# settings_line N TEXT: line N of SUNDIAL.CFG replaced.
settings_line() {
  local number="$1" text="$2"
  # The text through the environment: awk -v would take its backslashes
  # for escapes.
  SETTING_TEXT="$text" awk -v n="$number" \
    'BEGIN { ORS = "\r\n"; t = ENVIRON["SETTING_TEXT"] } { sub(/\r$/, "") } NR == n { $0 = t } { print }' \
    "$work/SUNDIAL.CFG" >"$work/SUNDIAL.NEW" && mv "$work/SUNDIAL.NEW" "$work/SUNDIAL.CFG"
}

# A device as the template, named with a colon at the end, with a
# directory, or in the device namespace: the check and the run both end
# 54 and neither touches a file (the run used to delete the old screen
# and wait in COPY on the port, and the check hung).
run_touches_nothing=""
devices_with_a_colon() {
  local name
  run_touches_nothing=1
  for name in COM1: AUX: NUL: CON: PRN: LPT1:; do
    scenario "template_named_${name%:}_colon" 54 "settings_line 11 $name" 'rem' "$name"
  done
  scenario template_named_port_in_a_directory 54 'settings_line 11 C:\\NORVEL\\com1:' 'rem' 'com1:'
  scenario template_in_the_device_namespace 54 'settings_line 11 \\\\.\\COM1' 'rem' 'COM1'
  run_touches_nothing=""
}

# Names that Windows takes for one file though their letters differ, and
# a copy's path past the 259 characters of a full path: the check
# foresees the run's refusal with 64, and neither touches a file (the
# check said 0, or 1 for the path, where the run deleted the old screen
# and ended 53).
template_in_another_case() {  # U-umlaut: 0x81 and 0x9A in code page 437
  printf 'WELCOME TO NORVEL\r\n' >"$work/$(printf 'men\x81.scr' | iconv -f CP437 -t UTF-8)"
  settings_line 10 $'MEN\x9a.SCR'
  settings_line 11 $'men\x81.scr'
}

template_by_its_short_name() {
  local short_name
  printf 'WELCOME TO NORVEL\r\n' >"$work/WelcomeLongTemplate.tpl"
  # Wine's cmd.exe shows the short name in "dir /x".
  in_wine "$work" "$scratch/short" "$scratch/err" wine cmd.exe /c 'dir /x WelcomeLongTemplate.tpl'
  short_name="$(tr -d '\r' <"$scratch/short" |
    awk '$NF == "WelcomeLongTemplate.tpl" { print $(NF - 1) }')"
  settings_line 10 "${short_name:-no-short-name-from-dir-x}"
  settings_line 11 WelcomeLongTemplate.tpl
}

# C:\WORK\WWW... of 124 characters, and a screen's name of 237 (255
# bytes with C:\NORVEL\DISPLAY\).
copy_path_past_max_path() {
  local deep
  deep="$work/$(printf 'W%.0s' $(seq 116))"
  mkdir -p "$deep"
  mv "$work/SUNDIAL.CFG" "$work/WELCOME.TPL" "$deep/"
  work="$deep"
  settings_line 10 "$(printf 'S%.0s' $(seq 237))"
}

names_windows_takes_for_one_file() {
  local saved_work="$work"
  run_touches_nothing=1
  scenario template_is_the_screen_in_another_case 64 template_in_another_case 'rem' 'are one file'
  scenario template_is_the_screen_by_its_short_name 64 template_by_its_short_name 'rem' 'are one file'
  scenario copy_path_past_max_path 64 copy_path_past_max_path 'rem' 'characters long, past the 259'
  work="$saved_work"
  run_touches_nothing=""
}

# Not among them: a read-only old screen. Wine's MOVE replaces it though
# it says "Access denied" (Windows refuses it), so the run finds the
# screen not deleted by KILLOLD and ends 53 where the check foresees 75.
more_scenarios() {
  scenario template_missing 53 'rm "$work/WELCOME.TPL"' 'rem' 'WELCOME.TPL'
  scenario ten_values 62 'head -c -13 "$work/SUNDIAL.CFG" >"$work/X" && mv "$work/X" "$work/SUNDIAL.CFG"' 'rem' 'SUNDIAL.CFG'
  scenario line_feeds_only 62 'sed -i "s/\r$//" "$work/SUNDIAL.CFG"' 'rem' 'SUNDIAL.CFG'
  scenario screen_named_com1 54 'settings_line 10 COM1' 'rem' 'COM1'
  scenario template_named_con 54 'settings_line 11 CON' 'rem' 'CON'
  scenario template_named_killold 64 'settings_line 11 KILLOLD.BAT' 'rem' 'KILLOLD.BAT'
  scenario screen_is_a_directory 75 'rm "$display/WELCOME.SCR" && mkdir "$display/WELCOME.SCR"' 'rem' 'WELCOME.SCR'
  scenario killold_is_a_directory 75 'mkdir "$work/KILLOLD.BAT"' 'rem' 'KILLOLD.BAT'
  scenario read_only_leftover 75 'printf "ECHO OLD\r\n" >"$work/MAKENEW.BAT" && chmod a-w "$work/MAKENEW.BAT"' \
    'rem' 'is read-only, left from an earlier run'
  scenario display_is_a_file 76 'rm -rf "$display" && printf x >"$display"' 'rem' 'DISPLAY'
  scenario comspec_in_a_missing_directory 76 ':' 'set COMSPEC=C:\NO\SUCH.EXE' 'COMSPEC'
  scenario colour_with_letters 0 'settings_line 8 0A' 'rem' 'has "A" after its number' 1
  scenario comspec_is_sundial 53 ':' 'set COMSPEC=C:\BIN\SUNDIAL.EXE&& set SUNDIAL_LOCK_WAIT=1' \
    "one of SUNDIAL's own programs"
  # A program that is no interpreter is tried on scratch files of its own.
  scenario comspec_runs_no_batch_file 53 ':' 'set COMSPEC=C:\windows\system32\hostname.exe' \
    'which did nothing with a trial batch file'
  scenario comspec_with_forward_slashes 0 ':' 'set COMSPEC=C:/windows/system32/cmd.exe' 'No findings'
  scenario screen_name_with_a_plus 64 'settings_line 10 A+B.SCR' 'rem' 'which COPY reads as joining two files'
  scenario screen_name_with_a_drive 64 'settings_line 10 Q:\\X.SCR' 'rem' 'give a bare MS-DOS name'
  scenario stale_copy_in_working_directory 0 'printf "OLD COPY\r\n" >"$work/WELCOME.SCR"' 'rem' 'WELCOME.SCR' 1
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
  report help_on_windows "${problems[@]}"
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
  # The run's first look refuses it: nothing is changed.
  run_touches_nothing=1
  scenario read_only_template 53 'chmod a-w "$work/WELCOME.TPL"' 'rem' 'is read-only, and so would be its copy'
  run_touches_nothing=""
  # Wine run by root writes into any directory, whatever its mode.
  if [ "$(id -u)" -ne 0 ]; then
    scenario working_directory_not_writable 75 'chmod 555 "$work"' 'rem' 'C:\WORK is not writable'
    scenario display_directory_not_writable 53 'chmod 555 "$display"' 'rem' 'KILLOLD did not delete the old screen'
  else
    echo "skip working_directory_not_writable, display_directory_not_writable: root writes anywhere"
  fi
  more_scenarios
  devices_with_a_colon
  names_windows_takes_for_one_file
  help_on_windows
  echo "Wine check scenarios: ${#failed[@]} failed, in $((SECONDS - started)) s"
  [ ${#failed[@]} -eq 0 ]
}

main
