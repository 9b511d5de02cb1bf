#!/bin/bash
# The run lock across machines, with Wine prefixes standing for Windows
# machines: two prefixes, each with a wineserver of its own, whose
# C:\NORVEL is one host directory. Each round starts three runs in each
# prefix at once (each prefix its own C:\WORK): every round must leave
# one fresh screen, and no run may fail. Then Linux runs, their
# interpreter made slow, share the display directory with Wine runs.
# First the control: the named mutex that runs once took, held on one
# machine, is free on the other (the two servers share nothing), where
# the run's byte of SUNDIAL.LCK held on one is held on the other too,
# and free on the other once its holder is killed (kill -9). Last, a
# lock file that a Linux node replaces while a Windows run waits for it.
#
#   run_wine_lock.sh SUNDIAL DOSCMD [--build-dir DIR]
#
# SUNDIAL and DOSCMD are the Linux programs; the Windows sundial is built
# in DIR. Exit status 77 (skipped) without mingw-w64 or Wine.
set -uo pipefail

skip_label="Wine lock scenarios not run"
source "$(dirname "${BASH_SOURCE[0]}")/wine_lib.sh"
linux_sundial="$(realpath "${1:?usage: $0 SUNDIAL DOSCMD [--build-dir DIR]}")"
linux_doscmd="$(realpath "${2:?usage: $0 SUNDIAL DOSCMD [--build-dir DIR]}")"
shift 2
program_options sundial "$@"
ready_program

readonly kRounds=12 kRunsEach=3
readonly kTemplate=$'WELCOME TO NORVEL\r\n'
readonly kOldScreen=$'OLD SCREEN\r\n'
readonly kLines=$'@X0AHello, @X0F@FIRST@@X0A ,you are caller number@X0F @SYSTEMCALLS@\r\n \r\n@PAUSE@\r\n'

scratch="$(mktemp -d "${TMPDIR:-/tmp}/sundial-wine-lock-XXXXXX")"
stop_all() {
  local prefix
  for prefix in "$scratch"/prefix-*; do WINEPREFIX="$prefix" wineserver -k 2>/dev/null; done
  chmod -R u+w "$scratch" 2>/dev/null
  rm -rf "$scratch"
}
trap stop_all EXIT
export LC_ALL=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
unset DISPLAY WAYLAND_DISPLAY

shared="$scratch/shared"   # the file server's C:\, as far as NORVEL goes
display="$shared/NORVEL/DISPLAY"
mkdir -p "$display"

# A working directory with one greeting for every hour, so that the
# lines do not depend on the clock.
lay_work() {  # directory
  mkdir -p "$1"
  printf '%s' "$kTemplate" >"$1/WELCOME.TPL"
  printf '%s\r\n' "First line" "Second line" 0 Hello Hello Hello Hello 10 15 WELCOME.SCR WELCOME.TPL \
    >"$1/SUNDIAL.CFG"
}

# A prefix with a server of its own that starts a program. On a loaded
# machine wineboot now and then leaves a prefix whose every start says
# "could not load kernel32.dll": such a prefix is made again, three times
# at most.
make_prefix() {  # prefix
  local attempt
  for attempt in 1 2 3; do
    WINEPREFIX="$1" wineboot -i </dev/null >/dev/null 2>&1
    WINEPREFIX="$1" wineserver -w
    WINEPREFIX="$1" wineserver -p </dev/null >/dev/null 2>&1
    # To a file: Wine's services live on and would keep a pipe open.
    WINEPREFIX="$1" wine cmd.exe /c exit </dev/null >"$1.start" 2>&1
    grep -q "could not load" "$1.start" || return 0
    echo "    (Wine made a prefix that starts nothing: attempt $attempt)"
    WINEPREFIX="$1" wineserver -k 2>/dev/null
    rm -rf "$1"
  done
  echo "FAIL: Wine cannot make a prefix that starts a program"
  exit 1
}

# A machine: a prefix with a server of its own, C:\NORVEL the shared one.
start_machine() {  # name
  local prefix="$scratch/prefix-$1"
  make_prefix "$prefix"
  ln -s "$shared/NORVEL" "$prefix/drive_c/NORVEL"
  mkdir -p "$prefix/drive_c/BIN"
  cp "$exe" "$prefix/drive_c/BIN/SUNDIAL.EXE"
  lay_work "$prefix/drive_c/WORK"
}

# Each run leaves its status in a file of its own.
start_wine_run() {  # machine number
  local prefix="$scratch/prefix-$1"
  (cd "$prefix/drive_c/WORK" && WINEPREFIX="$prefix" timeout -k 10 240 \
    wine 'C:\BIN\SUNDIAL.EXE' </dev/null >"$scratch/out-$1-$2" 2>&1
   echo $? >"$scratch/status-$1-$2") &
}

start_linux_run() {  # number
  (cd "$scratch/linux-work" && DOS_DRIVE_C="$shared" COMSPEC="$slow" PATH=/usr/bin:/bin \
    timeout -k 10 240 "$linux_sundial" </dev/null >"$scratch/out-linux-$1" 2>&1
   echo $? >"$scratch/status-linux-$1") &
}

failures=0
fail() {
  echo "    FAILED: $*"
  failures=$((failures + 1))
}

# Every run of the round ended 0, and the screen holds one set of lines.
judge_round() {  # label
  local file
  for file in "$scratch"/status-*; do
    [ "$(cat "$file")" = 0 ] ||
      fail "$1: run ${file##*/status-} ended $(cat "$file"): $(tr -d '\r' <"${file/status-/out-}")"
  done
  cmp -s "$display/WELCOME.SCR" <(printf '%s%s' "$kTemplate" "$kLines") ||
    fail "$1: the screen is not one fresh screen: $(cat -A "$display/WELCOME.SCR" | head -12)"
  [ "$(ls "$display" | grep -v -x SUNDIAL.LCK)" = WELCOME.SCR ] ||
    fail "$1: the display directory holds $(ls "$display")"
  rm -f "$scratch"/status-* "$scratch"/out-*
}

# A probe on a machine, its words in OUT; a start that Wine never made
# (no words at all) is tried again, three times at most.
probe() {  # machine kind action out
  local prefix="$scratch/prefix-$1" attempt
  for attempt in 1 2 3; do
    (cd "$prefix/drive_c/WORK" && WINEPREFIX="$prefix" timeout -k 10 120 \
      wine 'C:\BIN\LOCKPROBE.EXE' "$2" "$3" 'C:\NORVEL\DISPLAY' </dev/null >"$4" 2>&1)
    grep -q '^\(held\|free\) ' "$4" && return
  done
}

# Held on machine one, each lock is asked for on both machines; then its
# holder is killed (kill -9), and a byte it held is free at once.
lock_control() {  # kind expected-on-machine-two
  local holder said
  # The subshell becomes the Windows process itself, which the kill ends;
  # the probe ends by itself after a minute.
  (cd "$scratch/prefix-one/drive_c/WORK" && WINEPREFIX="$scratch/prefix-one" \
    exec wine 'C:\BIN\LOCKPROBE.EXE' "$1" hold 'C:\NORVEL\DISPLAY' </dev/null >"$scratch/holder" 2>&1) &
  holder=$!
  for _ in $(seq 600); do grep -q '^held ' "$scratch/holder" && break; sleep 0.1; done
  if ! grep -q '^held ' "$scratch/holder"; then
    fail "control: machine one could not hold the $1: $(cat "$scratch/holder")"
    kill -KILL "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
    return
  fi
  probe one "$1" try "$scratch/said"
  said="$(tr -d '\r' <"$scratch/said")"
  [[ $said == held* ]] || fail "control: the $1 held on machine one is not held there: $said"
  probe two "$1" try "$scratch/said"
  said="$(tr -d '\r' <"$scratch/said")"
  # One name on both, so that only the machine tells them apart.
  [ "${said#* }" = "$(tr -d '\r' <"$scratch/holder" | cut -d' ' -f2-)" ] ||
    fail "control: the machines name the $1 differently: $(cat "$scratch/holder") and $said"
  [[ $said == "$2"* ]] ||
    fail "control: the $1 held on machine one ($(tr -d '\r' <"$scratch/holder")) is on machine two: $said"
  echo "    control: the $1 held on machine one, on machine two: $said"
  kill -KILL "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  [ "$1" = byte ] || return
  probe two "$1" try "$scratch/said"
  said="$(tr -d '\r' <"$scratch/said")"
  [[ $said == free* ]] || fail "control: the byte stayed held on machine two after its holder was killed: $said"
  echo "    control: the byte, its holder killed, on machine two: $said"
}

start_machine one
start_machine two
if command -v "$kMingwCompiler" >/dev/null; then
  "$kMingwCompiler" -O2 -static -o "$scratch/LOCKPROBE.EXE" "$kSourceDir/tests/wine/lock_probe.cpp" ||
    fail "cannot build LOCKPROBE.EXE"
  cp "$scratch/LOCKPROBE.EXE" "$scratch/prefix-one/drive_c/BIN/"
  cp "$scratch/LOCKPROBE.EXE" "$scratch/prefix-two/drive_c/BIN/"
  lock_control mutex free
  lock_control byte held
else
  echo "note: the control was not run ($kMingwCompiler is not installed)"
fi
for round in $(seq "$kRounds"); do
  printf '%s' "$kOldScreen" >"$display/WELCOME.SCR"
  for run in $(seq "$kRunsEach"); do
    start_wine_run one "$run"
    start_wine_run two "$run"
  done
  wait
  judge_round "two machines, round $round"
done

# Linux runs whose interpreter takes its time, among Wine runs.
slow="$scratch/slow-interpreter"
printf '#!/bin/sh\nsleep 1\nexec %q "$@"\n' "$linux_doscmd" >"$slow"
chmod 700 "$slow"
lay_work "$scratch/linux-work"
for round in 1 2 3; do
  printf '%s' "$kOldScreen" >"$display/WELCOME.SCR"
  for run in $(seq "$kRunsEach"); do
    start_linux_run "$run"
    start_wine_run one "$run"
  done
  wait
  judge_round "Linux and Windows, round $round"
done

# A Linux node replaces the lock file that a Windows run waits for: it
# holds the old file, puts a new one that it holds too at the name, and
# only then gives up the old one. The Windows run's lock on the old file
# is one that nobody meets any more: it locks the new file and waits for
# it, and the screen is left alone until the new file is given up.
cat >"$scratch/replace_lock_file.py" <<'PY'
import fcntl, os, struct, sys, time
display, started = sys.argv[1], sys.argv[2]
def hold(path):
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o660)
    fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0x7FFFFFFF, 1, 0))
    return fd
old = hold(display + "/SUNDIAL.LCK")
open(started, "w").close()
time.sleep(8)  # the Windows run starts and waits for the old file
new = hold(display + "/NEW.LCK")
os.rename(display + "/NEW.LCK", display + "/SUNDIAL.LCK")
os.close(old)
time.sleep(5)
with open(display + "/WELCOME.SCR", "rb") as screen:
    print("left alone" if screen.read() == b"OLD SCREEN\r\n" else "changed", flush=True)
os.close(new)
PY
printf '%s' "$kOldScreen" >"$display/WELCOME.SCR"
timeout 60 /usr/bin/python3 "$scratch/replace_lock_file.py" "$display" "$scratch/replacing" \
  >"$scratch/replaced" 2>&1 &
replacer=$!
for _ in $(seq 100); do [ -e "$scratch/replacing" ] && break; sleep 0.1; done
start_wine_run one 1
wait "$replacer"
[ "$(cat "$scratch/replaced")" = "left alone" ] ||
  fail "replaced lock file: the Windows run changed the screen while the new file was held: $(cat "$scratch/replaced")"
wait
judge_round "a lock file replaced while a Windows run waits"

if [ "$failures" -gt 0 ]; then
  echo "Wine lock scenarios: $failures failed"
  exit 1
fi
echo "ok: runs of two Wine machines, and of Linux and Wine, took turns in every round"
