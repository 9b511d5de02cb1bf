# What the Wine scripts share, sourced by each of them: the tools they
# need, the cross build of the programs they run, and a scratch Wine
# prefix with its server. The sourcing script sets skip_label first.
readonly kSkip=77
readonly kMingwCompiler=x86_64-w64-mingw32-g++-posix
kSourceDir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
readonly kSourceDir

skip() {
  echo "SKIP: $skip_label: $*"
  exit "$kSkip"
}

# need_tools [prebuilt]: Wine, and the cross compiler unless the programs
# are given ready-made.
need_tools() {
  local tool
  for tool in wine wineboot wineserver; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (apt-get install wine wine64)"
  done
  [ "${1:-}" = prebuilt ] && return
  command -v "$kMingwCompiler" >/dev/null ||
    skip "$kMingwCompiler is not installed (apt-get install g++-mingw-w64-x86-64-posix)"
}

# build_windows_programs BUILD_DIR TARGET...: configured once, then built.
build_windows_programs() {
  local dir="$1"
  shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    mkdir -p "$(dirname "$dir")"
    cmake -S "$kSourceDir" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$kSourceDir/cmake/mingw-w64.cmake" \
      -DSUNDIAL_TESTS=OFF >"$dir.configure.log" 2>&1 ||
      { cat "$dir.configure.log"; echo "FAIL: cannot configure the Windows build"; exit 1; }
  fi
  cmake --build "$dir" --target "$@" -j "$(nproc)" >/dev/null ||
    { echo "FAIL: cannot build $*"; exit 1; }
}

# program_options TARGET "$@": the options of a script that runs the one
# program TARGET: --exe a ready-made TARGET.exe, or --build-dir the cross
# build to make it in (build-win beside the sources by default). Sets exe
# and build_dir.
program_options() {
  program_target="$1"
  shift
  exe=""
  build_dir="$kSourceDir/build-win"
  while [ $# -gt 0 ]; do
    case "$1" in
      --exe) exe="$2"; shift 2 ;;
      --build-dir) build_dir="$2"; shift 2 ;;
      *) echo "usage: $0 [--exe ${program_target^^}.EXE] [--build-dir DIR]" >&2; exit 2 ;;
    esac
  done
}

# ready_program: the tools, and the program of program_options, built
# unless it was given.
ready_program() {
  need_tools ${exe:+prebuilt}
  if [ -z "$exe" ]; then
    build_windows_programs "$build_dir" "$program_target"
    exe="$build_dir/$program_target.exe"
  fi
  [ -f "$exe" ] || { echo "FAIL: no program at $exe"; exit 1; }
}

scratch=""
stop_wine() {
  [ -n "$scratch" ] || return
  WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null
  chmod -R u+w "$scratch" 2>/dev/null
  rm -rf "$scratch"
}

# start_wine_prefix NAME: a new prefix in a scratch directory named after
# NAME, removed at exit; sets drive_c, work (C:\WORK) and display
# (C:\NORVEL\DISPLAY) and makes C:\BIN for the programs. The server and
# Wine's own services are started with no pipe on their standard streams:
# they live on and would keep a caller's pipe open.
start_wine_prefix() {
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")"
  trap stop_wine EXIT
  # Wine takes the host's file names in the locale's character set: names
  # beyond ASCII (MENÜ.SCR) need a UTF-8 locale, whatever the caller has.
  export LC_ALL=C.UTF-8
  export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
  unset DISPLAY WAYLAND_DISPLAY
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1
  drive_c="$WINEPREFIX/drive_c"
  work="$drive_c/WORK"
  display="$drive_c/NORVEL/DISPLAY"
  mkdir -p "$drive_c/BIN"
}

# in_wine DIR OUT ERR COMMAND...: COMMAND run in DIR with its standard
# streams to the files OUT and ERR; sets status. On a loaded machine
# Wine's loader now and then fails to map a program and hands it to
# start.exe, which says "ShellExecuteEx failed" and ends 1 before the
# program ever ran; such a start is tried again, three times at most.
# None of our programs prints those words. Under heavy load a start may
# also end 1 without a word from anyone: SUNDIAL.EXE itself never ends 1
# and never ends a failed run silently, so that too is a start Wine never
# made. Each start is bounded: a program that waits on a device (a port
# that never answers) is killed after kWineRunLimit seconds and the run's
# status is then 124.
kWineRunLimit="${SUNDIAL_WINE_RUN_LIMIT:-240}"
wine_did_not_start() {  # out err program; uses status
  grep -qsF "ShellExecuteEx failed" "$1" "$2" && return 0
  [ "$status" -eq 1 ] && [ "$3" = 'C:\BIN\SUNDIAL.EXE' ] && ! [ -s "$1" ] && ! [ -s "$2" ]
}
in_wine() {
  local dir="$1" out="$2" err="$3" attempt
  shift 3
  for attempt in 1 2 3; do
    (cd "$dir" && timeout -k 10 "$kWineRunLimit" "$@" </dev/null >"$out" 2>"$err")
    status=$?
    wine_did_not_start "$out" "$err" "${@: -1}" || return 0
    echo "    (Wine did not start $*: attempt $attempt)"
  done
}

# --- Scenarios: a scenario_NAME function each, run by run_scenarios; one
# fails when any of its checks does, and is skipped when it adds itself,
# with the reason, to skipped_scenarios. A script's fresh_world, when it
# has one, runs before each. The runs leave their exit status in status.

status=0
scenario_failed=0
failed_scenarios=()
skipped_scenarios=()

fail() {
  echo "    FAILED: $*"
  scenario_failed=1
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

run_scenario() {  # name
  scenario_failed=0
  if declare -F fresh_world >/dev/null; then fresh_world; fi
  local skipped_before=${#skipped_scenarios[@]}
  "scenario_$1"
  if [ ${#skipped_scenarios[@]} -gt "$skipped_before" ]; then
    echo "skip ${skipped_scenarios[-1]}"
  elif [ "$scenario_failed" -eq 0 ]; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    failed_scenarios+=("$1")
  fi
}

# run_scenarios LABEL NAME...: every one, then a line of what came of them;
# false when one failed.
run_scenarios() {
  local label="$1" started=$SECONDS name names
  shift
  # SUNDIAL_WINE_SCENARIOS="a b" runs those alone, to replay a failure.
  [ -n "${SUNDIAL_WINE_SCENARIOS:-}" ] && read -ra names <<<"$SUNDIAL_WINE_SCENARIOS" && set -- "${names[@]}"
  for name in "$@"; do run_scenario "$name"; done
  echo "$label: ${#failed_scenarios[@]} failed, ${#skipped_scenarios[@]} skipped, in $((SECONDS - started)) s"
  [ ${#failed_scenarios[@]} -eq 0 ]
}
