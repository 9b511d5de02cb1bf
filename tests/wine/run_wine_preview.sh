#!/bin/bash
# Runs of the Windows build of sundial-preview under Wine: a scratch Wine
# prefix whose drive C holds C:\NORVEL\DISPLAY and a working directory
# with SUNDIAL.CFG; standard output to a file, so no console.
#
#   run_wine_preview.sh [--exe SUNDIAL-PREVIEW.EXE] [--build-dir DIR]
#
# Without --exe the cross build in DIR (default: build-win beside the
# sources) is configured if need be and its sundial-preview target built.
# Exit status: 0 all passed, 1 some failed, 77 skipped (no mingw-w64 or
# no Wine here).
set -uo pipefail

skip_label="Wine runs of sundial-preview not made"
source "$(dirname "${BASH_SOURCE[0]}")/wine_lib.sh"

program_options sundial-preview "$@"

start_wine() {
  start_wine_prefix sundial-preview-wine
  mkdir -p "$work" "$display"
  cp "$exe" "$drive_c/BIN/SUNDIAL-PREVIEW.EXE"
  printf '%s\r\n' "First line" "Second line" 0 "Good morning" "Good afternoon" "Good evening" \
    '"Hello, night owl"' 10 15 WELCOME.SCR WELCOME.TPL >"$work/SUNDIAL.CFG"
  printf '@X0F\xdb NORVEL\r\n@X0AGood morning, @X0F@FIRST@\r\n@PAUSE@\r\n' >"$display/WELCOME.SCR"
}

# Runs the program in the working directory; standard streams to files.
preview() {
  in_wine "$work" "$scratch/out" "$scratch/err" wine 'C:\BIN\SUNDIAL-PREVIEW.EXE' "$@"
}

# --- Checks. ---

# Text mode on Windows ends each line with CR LF.
expect_text() {  # file expected-text-with-LF-line-ends
  local got
  got="$(tr -d '\r' <"$1"; echo x)"
  [ "$got" = "$2"x ] || fail "${1##*/} holds $(cat -A "$1"), expected $(printf '%s' "$2" | cat -A)"
}

expect_contains() {  # file text
  grep -qF -- "$2" "$1" || fail "${1##*/} lacks '$2': $(cat -A "$1" | head -5)"
}

# --- Scenarios. ---

scenario_screen_named_by_the_settings() {
  preview --first Ann
  expect_status 0
  expect_text "$scratch/out" $'\xe2\x96\x88 NORVEL\nGood morning, Ann\n[PAUSE]\n'
  expect_text "$scratch/err" ""
}

scenario_colour_always() {
  preview --color=always 'C:\NORVEL\DISPLAY\WELCOME.SCR'
  expect_status 0
  expect_contains "$scratch/out" $'\e[0;92;40mGood morning, \e[0;97;40mRobin\e[0m'
}

# On a console: colour by itself, UTF-8 and the colour sequences written
# past the C library. script(1) gives Wine a terminal; Wine's console
# adds cursor sequences of its own, which are taken out.
scenario_colour_on_console() {
  if ! command -v script >/dev/null; then
    echo "    (script(1) is not installed: not run)"
    return
  fi
  # A terminal that shows colour, whatever TERM the caller has (dumb turns
  # colour off).
  (cd "$work" && TERM=xterm SHELL=/bin/bash timeout 60 script -qec "wine 'C:\BIN\SUNDIAL-PREVIEW.EXE'" \
     "$scratch/console" </dev/null >/dev/null)
  status=$?
  expect_status 0
  sed 's/\x1b\[?25[lh]//g; s/\x1b\[K//g' "$scratch/console" >"$scratch/console.text"
  expect_contains "$scratch/console.text" $'\e[0;97;40m\xe2\x96\x88'
  expect_contains "$scratch/console.text" $'\e[0;92;40mGood'
}

scenario_html_page() {
  preview --html 'C:\WORK\SCREEN.HTM'
  expect_status 0
  expect_text "$scratch/out" ""
  expect_contains "$work/SCREEN.HTM" 'color:#55FF55;background-color:#000000">Good morning, </span>'
}

scenario_png_left_out() {
  preview --png 'C:\WORK\SCREEN.PNG'
  expect_status 2
  expect_text "$scratch/err" $'sundial-preview: --png is not available: this build makes no pictures (it was built without libansilove)\n'
  [ ! -e "$work/SCREEN.PNG" ] || fail "a picture was written"
}

scenario_missing_file() {
  preview 'C:\NORVEL\DISPLAY\NOSUCH.SCR'
  expect_status 1
  expect_text "$scratch/err" $'sundial-preview: C:\\NORVEL\\DISPLAY\\NOSUCH.SCR: file not found (error 53)\n'
  expect_text "$scratch/out" ""
}

scenario_unknown_option() {
  preview --bogus
  expect_status 2
  expect_text "$scratch/err" $'sundial-preview: unrecognized option \'--bogus\'\nTry \'sundial-preview --help\' for more information.\n'
}

scenario_help_and_version() {
  preview --version
  expect_status 0
  expect_contains "$scratch/out" "sundial-preview "
  local asking
  for asking in --help '/?'; do
    preview "$asking"
    expect_status 0
    expect_contains "$scratch/out" "Usage: sundial-preview [OPTION]... [FILE]"
  done
}

main() {
  ready_program
  start_wine
  run_scenarios "Wine runs of sundial-preview" \
    screen_named_by_the_settings colour_always colour_on_console html_page png_left_out \
    missing_file unknown_option help_and_version
}

main
