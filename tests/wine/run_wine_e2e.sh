#!/bin/bash
# End-to-end runs of the Windows build of sundial under Wine: a scratch
# Wine prefix whose drive C holds C:\NORVEL\DISPLAY and a working
# directory, Wine's own cmd.exe as the interpreter, the clock set from
# outside with libfaketime.
#
#   run_wine_e2e.sh [--exe SUNDIAL.EXE] [--build-dir DIR]
#
# Without --exe the cross build in DIR (default: build-win beside the
# sources) is configured if need be and its sundial target built.
# Exit status: 0 all passed, 1 some failed, 77 skipped (no mingw-w64 or
# no Wine here).
set -uo pipefail

skip_label="Wine scenarios not run"
source "$(dirname "${BASH_SOURCE[0]}")/wine_lib.sh"
# libfaketime lives in the host's multiarch library directory; ctest passes
# the one CMake found (empty when it found none, or was told there is none),
# and a run by hand looks in the usual places.
find_faketime() {
  local candidate
  if [ -n "${SUNDIAL_FAKETIME+set}" ]; then
    [ -f "$SUNDIAL_FAKETIME" ] && echo "$SUNDIAL_FAKETIME"
    return
  fi
  for candidate in /usr/lib/*/faketime/libfaketime.so.1 \
                   /usr/lib*/faketime/libfaketime.so.1 /usr/local/lib*/faketime/libfaketime.so.1; do
    [ -f "$candidate" ] && { echo "$candidate"; return; }
  done
}
readonly kFakeTime="$(find_faketime)"
readonly kReport=$'Error 19 at pgm-ctr: 3590\n'
readonly kClock="2026-12-22 09:30:00"

program_options sundial "$@"

start_wine() {
  start_wine_prefix sundial-wine
  cp "$exe" "$drive_c/BIN/SUNDIAL.EXE"
}

# --- The world of one scenario. ---

readonly kTemplate=$'WELCOME TO NORVEL\r\n@X07Template body\r\n'
readonly kOldScreen=$'OLD SCREEN\r\n'
settings=()

worked_settings() {
  settings=("First line" "Second line" "0" "Good morning" "Good afternoon" "Good evening"
            '"Hello, night owl"' "10" "15" "WELCOME.SCR" "WELCOME.TPL")
}

write_settings() {
  local line
  for line in "$@"; do printf '%s\r\n' "$line"; done >"$work/SUNDIAL.CFG"
}

# A display directory with an old screen, a working directory with the
# worked example's settings and template.
fresh_world() {
  rm -rf "$drive_c/NORVEL" "$work"
  mkdir -p "$display" "$work"
  printf '%s' "$kTemplate" >"$work/WELCOME.TPL"
  printf '%s' "$kOldScreen" >"$display/WELCOME.SCR"
  worked_settings
  write_settings "${settings[@]}"
}

greeting_line() {  # text_code greeting accent_code
  printf '%s' "$1$2, $3@FIRST@$1 ,you are caller number$3 @SYSTEMCALLS@"
}

# The three lines a run adds, in $lines (a command substitution would lose
# the last line end).
lines=""
added_lines() {  # greeting
  printf -v lines '%s\r\n \r\n@PAUSE@\r\n' "$(greeting_line @X0A "$1" @X0F)"
}

# The greeting the clock of the run selects: the frozen morning, or with
# no libfaketime the hour of the wall clock.
clock_greeting() {
  local hour
  if [ -f "$kFakeTime" ]; then hour=9; else hour=$((10#$(date +%H))); fi
  if ((hour >= 4 && hour <= 11)); then echo "Good morning"
  elif ((hour >= 12 && hour <= 16)); then echo "Good afternoon"
  elif ((hour >= 17 && hour <= 21)); then echo "Good evening"
  else echo "Hello, night owl"; fi
}

# Runs a command line of cmd.exe in the working directory, or the program
# alone; standard streams to files, none a console.
run_sundial() {  # [cmd.exe command line before the program]
  local program='C:\BIN\SUNDIAL.EXE' preload=()
  [ -f "$kFakeTime" ] && preload=(env LD_PRELOAD="$kFakeTime" FAKETIME="@$kClock")
  if [ $# -gt 0 ]; then
    in_wine "$work" "$scratch/out" "$scratch/err" "${preload[@]}" wine cmd.exe /c "$1&& $program"
  else
    in_wine "$work" "$scratch/out" "$scratch/err" "${preload[@]}" wine "$program"
  fi
}

# The same with a console: script(1) gives Wine a terminal, and the
# console's output is kept in $scratch/console; standard error still goes
# to its file.
run_sundial_on_console() {
  local command preload=()
  [ -f "$kFakeTime" ] && preload=(env LD_PRELOAD="$kFakeTime" FAKETIME="@$kClock")
  printf -v command '%q ' "${preload[@]}" wine 'C:\BIN\SUNDIAL.EXE'
  command+="2>$(printf '%q' "$scratch/err")"
  (cd "$work" && SHELL=/bin/bash timeout 60 script -qec "$command" "$scratch/console" </dev/null >/dev/null)
  status=$?
}

# The lock file that every locked run leaves, and the next one takes
# again, is not one of the files a run is judged by.
snapshot() {  # directory
  (cd "$1" 2>/dev/null && find . ! -name SUNDIAL.LCK -print0 | sort -z | xargs -0 -r md5sum 2>&1)
}

screens_in() {  # directory
  ls "$1" | grep -v -x SUNDIAL.LCK
}

# --- Checks. ---

expect_bytes() {  # file expected-bytes
  if [ ! -f "$1" ]; then fail "${1#"$drive_c"/} is missing"; return; fi
  cmp -s "$1" <(printf '%s' "$2") ||
    fail "${1#"$drive_c"/} holds $(od -c "$1" | head -20), expected $(printf '%s' "$2" | od -c | head -20)"
}

expect_missing() {
  [ ! -e "$1" ] || fail "${1#"$drive_c"/} should not exist"
}

expect_no_batch_files() {
  expect_missing "$work/KILLOLD.BAT"
  expect_missing "$work/MAKENEW.BAT"
}

hex() { od -An -tx1 -v | tr -d ' \n'; }

# What a failed run writes on standard error after its report: one line
# that names the cause and the status (the C library ends it with CR LF).
cause_line_of_status() {  # status
  local last
  last="$(tail -n 1 "$scratch/err" | tr -d '\r')"
  [[ "$last" == "sundial: "*" (status $1)" ]] ||
    fail "standard error does not end with the cause line: $(cat -A "$scratch/err")"
}

before_cause_line() { head -n -1 "$scratch/err"; echo .; }

expect_report() {
  cause_line_of_status "$status"
  local before
  before="$(before_cause_line)"
  [[ "${before%.}" == *"$kReport" ]] ||
    fail "standard error does not end with the report and its cause line: $(cat -A "$scratch/err")"
}

expect_only_report() {
  cause_line_of_status "$status"
  local before
  before="$(before_cause_line)"
  [ "${before%.}" = "$kReport" ] ||
    fail "standard error is not the report and its cause line: $(cat -A "$scratch/err")"
}

expect_no_report() {
  ! grep -q 'Error' "$scratch/err" || fail "unexpected report: $(cat -A "$scratch/err")"
}

# The one line of a run that did its steps but made no fresh copy of the
# template, last on standard error.
expect_unmade_screen() {  # part of the line
  local last
  last="$(tail -n 1 "$scratch/err" | tr -d '\r')"
  [[ "$last" == "sundial: "*"$1"* ]] || fail "standard error does not end with the line: $(cat -A "$scratch/err")"
}

# --- Scenarios. ---

scenario_worked_example() {
  run_sundial
  expect_status 0
  added_lines "$(clock_greeting)"
  expect_bytes "$display/WELCOME.SCR" "$kTemplate$lines"
  expect_no_batch_files
  expect_missing "$work/WELCOME.SCR"
  expect_no_report
}

# On a console the report is on the screen, not on standard error.
scenario_report_on_console() {
  if ! command -v script >/dev/null; then
    skipped_scenarios+=("report_on_console (script(1) is not installed)")
    return
  fi
  rm "$work/SUNDIAL.CFG"
  run_sundial_on_console
  expect_status 52
  grep -q 'Error 19 at pgm-ctr: 3590' "$scratch/console" || fail "no report on the console"
  [ "$(tr -d '\r' <"$scratch/err")" = "sundial: file not open (status 52)" ] ||
    fail "standard error is not the cause line alone: $(cat -A "$scratch/err")"
}

scenario_worked_example_on_console() {
  if ! command -v script >/dev/null; then
    skipped_scenarios+=("worked_example_on_console (script(1) is not installed)")
    return
  fi
  run_sundial_on_console
  expect_status 0
  added_lines "$(clock_greeting)"
  expect_bytes "$display/WELCOME.SCR" "$kTemplate$lines"
  expect_no_batch_files
  ! grep -q 'Error' "$scratch/console" || fail "unexpected report on the console"
}

# Asking for help or the version prints and changes nothing; an unknown
# option is refused with 2, also changing nothing.
scenario_help_changes_nothing() {
  local before argument expected
  before="$(snapshot "$drive_c")"
  for argument in '/?' --help -h --version --bogus; do
    case "$argument" in
      --version) expected="sundial (SUNDIAL) " ;;
      --bogus) expected="" ;;
      *) expected="Usage: sundial" ;;
    esac
    in_wine "$work" "$scratch/out" "$scratch/err" wine 'C:\BIN\SUNDIAL.EXE' "$argument"
    if [ "$argument" = --bogus ]; then
      expect_status 2
      grep -q "unrecognized option '--bogus'" "$scratch/err" || fail "--bogus: $(cat -A "$scratch/err")"
    else
      expect_status 0
      grep -q "^$expected" "$scratch/out" || fail "$argument printed $(cat -A "$scratch/out")"
    fi
    [ "$(snapshot "$drive_c")" = "$before" ] || fail "$argument changed drive C"
  done
}

scenario_missing_settings_file() {
  rm "$work/SUNDIAL.CFG"
  run_sundial
  expect_status 52
  expect_only_report
  expect_bytes "$display/WELCOME.SCR" "$kOldScreen"
  expect_no_batch_files
}

scenario_short_settings_file() {
  write_settings "${settings[@]:0:10}"
  run_sundial
  expect_status 62
  expect_only_report
  expect_bytes "$display/WELCOME.SCR" "$kOldScreen"
  expect_no_batch_files
}

scenario_missing_display_directory() {
  rm -rf "$drive_c/NORVEL"
  run_sundial
  expect_status 76
  expect_report
  expect_no_batch_files
  expect_missing "$drive_c/NORVEL"
}

# Neither batch file would run: the run changes nothing and says so (53).
scenario_comspec_names_no_file() {
  run_sundial 'set COMSPEC=C:\NOTHERE.EXE'
  expect_status 53
  expect_no_report
  expect_unmade_screen "nothing was changed: COMSPEC names C:\NOTHERE.EXE, which is not there"
  expect_bytes "$display/WELCOME.SCR" "$kOldScreen"
  expect_no_batch_files
}

scenario_comspec_unset() {
  run_sundial 'set COMSPEC='
  expect_status 5
  expect_only_report
  expect_bytes "$display/WELCOME.SCR" "$kOldScreen"
  expect_bytes "$work/KILLOLD.BAT" $'DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR\r\n'
  expect_missing "$work/MAKENEW.BAT"
}

scenario_screen_file_is_a_device() {
  settings[9]="NUL"
  write_settings "${settings[@]}"
  run_sundial
  expect_status 54
  expect_report
  expect_bytes "$display/WELCOME.SCR" "$kOldScreen"
  expect_no_batch_files
}

# Without a template nothing is copied: the screen holds the three lines
# alone and the run says so (53).
scenario_missing_template() {
  rm "$work/WELCOME.TPL"
  run_sundial
  expect_status 53
  expect_no_report
  expect_unmade_screen "nothing was changed: the template WELCOME.TPL is not there"
  expect_bytes "$display/WELCOME.SCR" "$kOldScreen"
  expect_no_batch_files
}

# A device as the template is refused before any batch file (54): COPY
# would read the console or a port and wait, holding the run's lock.
scenario_device_template_names() {
  expect_devices_refused 10 expect_only_report CON PRN AUX COM1 LPT1 NUL.TPL 'CONIN$' \
    'C:\NORVEL\com1.tpl' COM1: AUX: NUL: CON: PRN: LPT1: 'C:\NORVEL\com1:' 'COM1 .' '\\.\COM1'
}

# expect_devices_refused INDEX CHECK NAME...: each name as the value of
# settings[INDEX] ends the run with 54, CHECK holds for its report, and no
# file is written or deleted.
expect_devices_refused() {
  local index="$1" check="$2" name before
  shift 2
  for name in "$@"; do
    fresh_world
    settings[index]="$name"
    write_settings "${settings[@]}"
    before="$(snapshot "$drive_c/NORVEL")$(snapshot "$work")"
    run_sundial
    [ "$status" -eq 54 ] || fail "$name: exit status $status, expected 54"
    "$check"
    [ "$(snapshot "$drive_c/NORVEL")$(snapshot "$work")" = "$before" ] ||
      fail "$name: files were written or deleted"
  done
}

# A directory at the screen's path is refused before any batch file (75):
# DEL would empty it, or ask whether to on a console.
scenario_screen_is_a_directory() {
  rm "$display/WELCOME.SCR"
  mkdir "$display/WELCOME.SCR"
  printf 'NEWS\r\n' >"$display/WELCOME.SCR/NEWS.SCR"
  run_sundial
  expect_status 75
  expect_only_report
  expect_bytes "$display/WELCOME.SCR/NEWS.SCR" $'NEWS\r\n'
  expect_no_batch_files
}

# A name byte of 0x80 or more (0x9A, U in code page 437) means the same
# file to cmd.exe, which reads the batch files in the OEM code page, and to
# the run's own calls: one screen, made from the one template.
scenario_names_in_the_oem_code_page() {
  local template_name
  template_name="$(printf 'T\x9a.TPL' | iconv -f CP437 -t UTF-8)"
  printf '%s' "$kTemplate" >"$work/$template_name"
  settings[9]=$'MEN\x9a.SCR'
  settings[10]=$'T\x9a.TPL'
  write_settings "${settings[@]}"
  run_sundial
  expect_status 0
  expect_no_report
  local screens
  screens="$(screens_in "$display")"
  [ "$(printf '%s\n' "$screens" | wc -l)" -eq 2 ] ||
    fail "display directory holds: $screens"  # the old WELCOME.SCR and one new screen
  added_lines "$(clock_greeting)"
  expect_bytes "$display/$(printf 'MEN\x9a.SCR' | iconv -f CP437 -t UTF-8)" "$kTemplate$lines"
  expect_no_batch_files
}

# expect_refused_untouched STATUS WORDS: the run ended with STATUS, said
# WORDS on standard error, and left the display and working directories
# as the snapshot in $before had them.
expect_refused_untouched() {
  expect_status "$1"
  grep -qF -- "$2" "$scratch/err" || fail "no '$2' in: $(cat "$scratch/err")"
  [ "$(snapshot "$drive_c/NORVEL")$(snapshot "$work")" = "$before" ] ||
    fail "files were written or deleted"
}

# Names that Windows takes for the template's own file: U-umlaut in
# another case (0x81 and 0x9A in code page 437) and the template's short
# name, as the screen's name, so that the copy would be the template
# itself: 64 before anything, by the files' identity.
scenario_template_is_the_screen_by_windows_rules() {
  local short_name
  printf '%s' "$kTemplate" >"$work/$(printf 'men\x81.scr' | iconv -f CP437 -t UTF-8)"
  settings[9]=$'MEN\x9a.SCR'
  settings[10]=$'men\x81.scr'
  write_settings "${settings[@]}"
  before="$(snapshot "$drive_c/NORVEL")$(snapshot "$work")"
  run_sundial
  expect_refused_untouched 64 "are one file"

  fresh_world
  printf '%s' "$kTemplate" >"$work/WelcomeLongTemplate.tpl"
  # Wine's cmd.exe shows the short name in "dir /x" (its %~sI gives the
  # long one).
  in_wine "$work" "$scratch/short" "$scratch/err" wine cmd.exe /c 'dir /x WelcomeLongTemplate.tpl'
  short_name="$(tr -d '\r' <"$scratch/short" | awk '$NF == "WelcomeLongTemplate.tpl" { print $(NF - 1) }')"
  case "$short_name" in
    *"~"*) ;;
    *) fail "Wine gives no short name for WelcomeLongTemplate.tpl: '$short_name'"; return ;;
  esac
  settings[9]="$short_name"
  settings[10]=WelcomeLongTemplate.tpl
  write_settings "${settings[@]}"
  before="$(snapshot "$drive_c/NORVEL")$(snapshot "$work")"
  run_sundial
  expect_refused_untouched 64 "are one file"
}

# From a working directory of 124 characters, a screen's name of 237
# (255 bytes with C:\NORVEL\DISPLAY\) makes the copy's full path 362
# characters: COPY and MOVE would refuse it after KILLOLD. 64 before
# anything; a name that brings the path to 259 is a good run.
scenario_copy_path_past_max_path() {
  local saved_work="$work" name
  work="$drive_c/$(printf 'W%.0s' {1..121})"
  mkdir -p "$work"
  printf '%s' "$kTemplate" >"$work/WELCOME.TPL"
  settings[9]="$(printf 'S%.0s' {1..237})"
  write_settings "${settings[@]}"
  before="$(snapshot "$drive_c/NORVEL")$(snapshot "$work")"
  run_sundial
  expect_refused_untouched 64 "characters long, past the 259"
  name="$(printf 'S%.0s' {1..134})"
  settings[9]="$name"
  write_settings "${settings[@]}"
  run_sundial
  expect_status 0
  added_lines "$(clock_greeting)"
  expect_bytes "$display/$name" "$kTemplate$lines"
  rm -rf "$work"
  work="$saved_work"
}

# Runs started at once in one working directory take turns: each exits 0
# and the screen holds the three lines once.
scenario_overlapping_runs() {
  local i preload=() pids=() run_status
  [ -f "$kFakeTime" ] && preload=(env LD_PRELOAD="$kFakeTime" FAKETIME="@$kClock")
  for i in 1 2 3 4 5 6; do
    (in_wine "$work" "$scratch/out$i" "$scratch/err$i" "${preload[@]}" wine 'C:\BIN\SUNDIAL.EXE'
     exit "$status") &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}"
    run_status=$?
    [ "$run_status" -eq 0 ] ||
      fail "run $((i + 1)): exit status $run_status: $(cat -A "$scratch/out$((i + 1))" "$scratch/err$((i + 1))")"
  done
  added_lines "$(clock_greeting)"
  expect_bytes "$display/WELCOME.SCR" "$kTemplate$lines"
  expect_no_batch_files
  expect_missing "$work/WELCOME.SCR"
}

# Every name that Windows keeps for a device, in any case and with any
# extension, is a device as the screen (error 54), as on Linux: nothing in
# the display or the working directory is written or deleted.
scenario_device_screen_names() {
  expect_devices_refused 9 expect_report PRN LPT1.TXT COM9 CON 'CONOUT$' 'CONIN$' aux.log Lpt9 \
    com1.scr NUL.SCR COM1: prn:
}

# Windows refuses to delete a read-only screen or to move a new copy over
# it. Wine's MOVE replaces a read-only file all the same, so a display
# directory without write permission stands in for that refusal; Wine run
# by root ignores both, so the case means something only for another user.
scenario_read_only_screen() {
  if [ "$(id -u)" -eq 0 ]; then
    skipped_scenarios+=("read_only_screen (Wine run by root ignores the read-only attribute)")
    return
  fi
  chmod a-w "$display/WELCOME.SCR" "$display"
  run_sundial
  expect_status 75
  expect_report
  expect_bytes "$display/WELCOME.SCR" "$kOldScreen"
  expect_no_batch_files
  chmod u+w "$display/WELCOME.SCR" "$display"
}

# A dangerous screen name ends the run before anything is written or
# deleted, batch files left by an earlier run included.
dangerous_screen_name() {  # screen_file
  printf 'DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR\r\n' >"$work/KILLOLD.BAT"
  printf 'COPY WELCOME.TPL WELCOME.SCR\r\n' >"$work/MAKENEW.BAT"
  printf 'PARENT\r\n' >"$drive_c/NORVEL/X"
  settings[9]="$1"
  write_settings "${settings[@]}"
  local before
  before="$(snapshot "$drive_c/NORVEL")$(snapshot "$work")"
  run_sundial
  expect_status 64
  expect_only_report
  [ "$(snapshot "$drive_c/NORVEL")$(snapshot "$work")" = "$before" ] ||
    fail "files were written or deleted"
}

scenario_wildcard_screen_name() { dangerous_screen_name '*.SCR'; }
scenario_parent_directory_screen_name() { dangerous_screen_name '..\X'; }
# The run's own files as the screen would be overwritten by the copy.
scenario_settings_file_as_screen_name() { dangerous_screen_name 'sundial.cfg '; }
scenario_batch_file_as_screen_name() { dangerous_screen_name 'MAKENEW.BAT'; }

# Blanks that an editor left at the end of the names are ignored, by the
# name check, cmd.exe's batch lines and the append opening alike.
scenario_trailing_blank_names() {
  settings[9]='WELCOME.SCR  '
  settings[10]='"WELCOME.TPL "'
  write_settings "${settings[@]}"
  run_sundial
  expect_status 0
  added_lines "$(clock_greeting)"
  expect_bytes "$display/WELCOME.SCR" "$kTemplate$lines"
  [ "$(screens_in "$display")" = "WELCOME.SCR" ] ||
    fail "display directory holds: $(screens_in "$display")"
  expect_no_batch_files
  expect_missing "$work/WELCOME.SCR"
}

# Hidden and system ones too, which DEL passes over.
scenario_hidden_and_system_stale_batch_files() {
  local flags
  for flags in +h +s '+h +s'; do
    fresh_world
    printf 'OTHER SCREEN\r\n' >"$display/OTHER.SCR"
    printf '%s' "$kStaleKill" >"$work/KILLOLD.BAT"
    printf '%s' "$kStaleMake" >"$work/MAKENEW.BAT"
    # shellcheck disable=SC2086
    (cd "$work" && wine attrib $flags KILLOLD.BAT >/dev/null 2>&1 && wine attrib $flags MAKENEW.BAT >/dev/null 2>&1)
    if ! (cd "$work" && wine attrib KILLOLD.BAT 2>/dev/null) | grep -q "^ *[A-Z ]*[HS]"; then
      skipped_scenarios+=("hidden_and_system_stale_batch_files (this file system keeps no such attribute)")
      return
    fi
    run_sundial
    [ "$status" -eq 0 ] || fail "$flags: exit status $status, expected 0"
    expect_bytes "$display/OTHER.SCR" $'OTHER SCREEN\r\n'
    added_lines "$(clock_greeting)"
    expect_bytes "$display/WELCOME.SCR" "$kTemplate$lines"
    expect_no_batch_files
  done
}

# Batch files left by a failed run are replaced, not continued: their
# old lines (deleting another screen) are never carried out.
stale_batch_files() {  # killold-bytes makenew-bytes
  printf 'OTHER SCREEN\r\n' >"$display/OTHER.SCR"
  printf 'NEW OTHER\r\n' >"$work/OTHER.TPL"
  printf '%s' "$1" >"$work/KILLOLD.BAT"
  printf '%s' "$2" >"$work/MAKENEW.BAT"
  run_sundial
  expect_status 0
  expect_bytes "$display/OTHER.SCR" $'OTHER SCREEN\r\n'
  added_lines "$(clock_greeting)"
  expect_bytes "$display/WELCOME.SCR" "$kTemplate$lines"
  expect_no_batch_files
  expect_missing "$work/OTHER.SCR"
}

readonly kStaleKill=$'DEL C:\\NORVEL\\DISPLAY\\OTHER.SCR\r\n'
readonly kStaleMake=$'COPY OTHER.TPL OTHER.SCR\r\nMOVE OTHER.SCR C:\\NORVEL\\DISPLAY\r\n'

scenario_stale_batch_files() { stale_batch_files "$kStaleKill" "$kStaleMake"; }
scenario_stale_batch_files_with_end_mark() {
  stale_batch_files "$kStaleKill"$'\x1a'"$kStaleKill" "$kStaleMake"$'\x1a'"$kStaleKill"
}

# A run ended from outside while its interpreter works (TerminateProcess,
# as taskkill /F or the Task Scheduler's "End" does it) takes the
# interpreter with it: the slow interpreter never wakes to carry on.
scenario_killed_run_ends_its_interpreter() {
  if ! command -v "$kMingwCompiler" >/dev/null; then
    skipped_scenarios+=("killed_run_ends_its_interpreter ($kMingwCompiler is not installed)")
    return
  fi
  "$kMingwCompiler" -O2 -static -o "$drive_c/BIN/SLOW.EXE" \
    "$kSourceDir/tests/wine/slow_interpreter.cpp" || { fail "cannot build SLOW.EXE"; return; }
  (cd "$work" && timeout 60 wine cmd.exe /c 'set COMSPEC=C:\BIN\SLOW.EXE&& C:\BIN\SUNDIAL.EXE' \
     </dev/null >"$scratch/out" 2>&1) &
  local run=$! waited
  for waited in $(seq 300); do [ -e "$work/STARTED.TXT" ] && break; sleep 0.1; done
  [ -e "$work/STARTED.TXT" ] || { fail "the interpreter never started"; wait "$run"; return; }
  timeout 30 wine taskkill /F /IM SUNDIAL.EXE </dev/null >/dev/null 2>&1 ||
    fail "taskkill could not end the run"
  wait "$run"
  sleep 5  # longer than the interpreter sleeps
  expect_missing "$work/WOKE.TXT"
  expect_bytes "$display/WELCOME.SCR" "$kOldScreen"
}

main() {
  ready_program
  start_wine
  [ -f "$kFakeTime" ] || echo "note: libfaketime is not installed; the greeting follows the wall clock"
  run_scenarios "Wine scenarios" \
    worked_example missing_settings_file short_settings_file \
    settings_file_as_screen_name batch_file_as_screen_name trailing_blank_names \
    missing_display_directory comspec_names_no_file comspec_unset \
    screen_file_is_a_device device_screen_names read_only_screen wildcard_screen_name \
    parent_directory_screen_name stale_batch_files stale_batch_files_with_end_mark \
    report_on_console worked_example_on_console overlapping_runs killed_run_ends_its_interpreter \
    missing_template device_template_names screen_is_a_directory \
    names_in_the_oem_code_page hidden_and_system_stale_batch_files help_changes_nothing \
    template_is_the_screen_by_windows_rules copy_path_past_max_path
}

main
