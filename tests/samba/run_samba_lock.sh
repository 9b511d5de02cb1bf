#!/bin/bash
# The run lock meets an SMB client's lock at a Samba server, both ways:
# smbd is started here with a configuration of its own on 127.0.0.1
# (a port of its own above 4455, taken from the script's pid so that two
# builds testing at once do not meet; its own lock, state and private
# directories), sharing the
# scratch drive C:, and python3-impacket is the SMB client.
#   - the byte the run locks, held through SMB, keeps a local run out:
#     with SUNDIAL_LOCK_WAIT=1 it ends with 70;
#   - a local run's lock (its interpreter made slow) makes the SMB lock
#     attempt on that byte fail with STATUS_LOCK_NOT_GRANTED;
#   - killing the local run (kill -9) frees the byte at once, and so
#     does killing the SMB client that holds it;
#   - the control: the lock that runs took before, flock on the
#     directory, never meets an SMB client's lock (the SMB attempt on the
#     byte is granted beside it, and an SMB client may not lock a
#     directory at all), nor does flock on the lock file itself.
# The server is stopped at the end. Exit status 77 (skipped) without
# smbd, impacket or root.
#
#   run_samba_lock.sh SUNDIAL DOSCMD
set -uo pipefail
readonly kSkip=77 kPort=$((4455 + $$ % 20000))
sundial="$(realpath "${1:?usage: $0 SUNDIAL DOSCMD}")"
doscmd="$(realpath "${2:?usage: $0 SUNDIAL DOSCMD}")"
readonly python=/usr/bin/python3 smbd=/usr/sbin/smbd

[ "$(id -u)" -eq 0 ] || { echo "SKIP: smbd needs root"; exit "$kSkip"; }
[ -x "$smbd" ] || { echo "SKIP: smbd is not installed"; exit "$kSkip"; }
command -v smbpasswd >/dev/null || { echo "SKIP: smbpasswd is not installed"; exit "$kSkip"; }
"$python" -c 'import impacket' 2>/dev/null || { echo "SKIP: python3-impacket is not installed"; exit "$kSkip"; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/sundial-samba-XXXXXX")"
server=""
holder=""
run=""
cleanup() {
  for pid in $holder $run $server; do
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

drive_c="$scratch/c"
work="$scratch/work"
display="$drive_c/NORVEL/DISPLAY"
mkdir -p "$display" "$work" "$scratch"/{lock,state,private,cache,run,log}
printf 'OLD SCREEN\r\n' >"$display/WELCOME.SCR"
printf 'WELCOME TO NORVEL\r\n' >"$work/WELCOME.TPL"
printf '%s\r\n' "First line" "Second line" 0 Hello Hello Hello Hello 10 15 WELCOME.SCR WELCOME.TPL \
  >"$work/SUNDIAL.CFG"
# It takes its time in its own process, starting nothing that would hold
# the run's lock after the run is killed.
slow="$scratch/slow-interpreter"
printf '#!%s\nimport os, sys, time\ntime.sleep(3)\nos.execv(%s, [%s] + sys.argv[1:])\n' \
  "$python" "'$doscmd'" "'$doscmd'" >"$slow"
chmod 700 "$slow"

conf="$scratch/smb.conf"
cat >"$conf" <<CONF
[global]
  server role = standalone server
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = $kPort
  lock directory = $scratch/lock
  state directory = $scratch/state
  private dir = $scratch/private
  cache directory = $scratch/cache
  pid directory = $scratch/run
  ncalrpc dir = $scratch/run/ncalrpc
  log file = $scratch/log/smbd.log
  passdb backend = tdbsam:$scratch/private/passdb.tdb
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
  server min protocol = SMB2_10
[c]
  path = $drive_c
  read only = no
CONF
printf 'secret\nsecret\n' | smbpasswd -c "$conf" -s -a root >/dev/null ||
  { echo "FAIL: smbpasswd could not add the test's user"; exit 1; }
# In a session of its own: the signals smbd sends its process group as it
# stops reach only its own processes.
setsid "$smbd" --foreground --no-process-group --configfile="$conf" </dev/null \
  >"$scratch/log/out" 2>&1 &
server=$!

# The SMB client: "hold" locks the byte and keeps the session until it is
# killed (a minute at most); "try" asks for it once and gives it back;
# "try-directory" asks for the same byte of the display directory itself.
cat >"$scratch/client.py" <<'PY'
import sys, time
from impacket.smbconnection import SMBConnection
from impacket import smb3structs as s3
from impacket.nt_errors import (STATUS_SUCCESS, STATUS_LOCK_NOT_GRANTED,
                                STATUS_INVALID_DEVICE_REQUEST)

def lock(connection, tree, file, flags):
    server = connection.getSMBServer()
    packet = server.SMB_PACKET()
    packet['Command'] = s3.SMB2_LOCK
    packet['TreeID'] = tree
    body = s3.SMB2Lock()
    body['FileID'] = file
    body['LockCount'] = 1
    body['LockSequence'] = 0
    element = s3.SMB2_LOCK_ELEMENT()
    element['Offset'] = 0x7FFFFFFF
    element['Length'] = 1
    element['Flags'] = flags
    body['Locks'] = element.getData()
    packet['Data'] = body
    return server.recvSMB(server.sendSMB(packet))['Status']

mode, port = sys.argv[1], int(sys.argv[2])
connection = SMBConnection('127.0.0.1', '127.0.0.1', sess_port=port, timeout=10)
connection.login('root', 'secret')
tree = connection.connectTree('c')
if mode == 'try-directory':
    file = connection.createFile(tree, 'NORVEL\\DISPLAY', desiredAccess=s3.FILE_READ_DATA,
                                 creationOption=s3.FILE_DIRECTORY_FILE,
                                 creationDisposition=s3.FILE_OPEN)
else:
    file = connection.createFile(tree, 'NORVEL\\DISPLAY\\SUNDIAL.LCK',
                                 creationDisposition=s3.FILE_OPEN_IF)
status = lock(connection, tree, file,
              s3.SMB2_LOCKFLAG_EXCLUSIVE_LOCK | s3.SMB2_LOCKFLAG_FAIL_IMMEDIATELY)
names = {STATUS_SUCCESS: 'STATUS_SUCCESS', STATUS_LOCK_NOT_GRANTED: 'STATUS_LOCK_NOT_GRANTED',
         STATUS_INVALID_DEVICE_REQUEST: 'STATUS_INVALID_DEVICE_REQUEST'}
print(names.get(status, hex(status)), flush=True)
if mode == 'hold' and status == STATUS_SUCCESS:
    time.sleep(60)
elif status == STATUS_SUCCESS:
    lock(connection, tree, file, s3.SMB2_LOCKFLAG_UNLOCK)
connection.close()
PY

client() {  # mode
  timeout 70 "$python" "$scratch/client.py" "$1" "$kPort" 2>>"$scratch/log/client"
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A holder that was killed frees the byte at once: the server drops the
# SMB session, or the run's descriptor, as the process ends.
free_within_two_seconds() {  # what held it
  local answer
  for _ in $(seq 20); do
    answer="$(client try)"
    [ "$answer" = STATUS_SUCCESS ] && return
    sleep 0.1
  done
  fail "the byte stayed locked after $1 was killed: $answer"
}

run_sundial() {  # wait-seconds interpreter
  (cd "$work" && DOS_DRIVE_C="$drive_c" COMSPEC="$2" SUNDIAL_LOCK_WAIT="$1" PATH=/usr/bin:/bin \
    exec "$sundial" </dev/null >/dev/null 2>"$scratch/err")
}

for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$kPort") 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.2
done
(exec 3<>"/dev/tcp/127.0.0.1/$kPort") 2>/dev/null ||
  { echo "FAIL: smbd did not start"; cat "$scratch/log/out" "$scratch"/log/smbd.log* 2>/dev/null | tail -20; exit 1; }

# 1. Held through SMB: the local run waits one second and ends 70.
# The holder itself is the background process (it ends by itself after
# a minute), so that killing it by its pid ends its SMB session.
"$python" "$scratch/client.py" hold "$kPort" >"$scratch/held" 2>>"$scratch/log/client" &
holder=$!
for _ in $(seq 100); do [ -s "$scratch/held" ] && break; sleep 0.1; done
if [ "$(cat "$scratch/held")" != STATUS_SUCCESS ]; then
  fail "the SMB client could not lock the byte: $(cat "$scratch/held" "$scratch/log/client")"
else
  [ "$(client try)" = STATUS_LOCK_NOT_GRANTED ] || fail "a second SMB session got the held byte"
  run_sundial 1 "$doscmd"
  status=$?
  [ "$status" -eq 70 ] || fail "a local run beside the SMB lock ended $status, not 70"
  grep -qF "the lock file $display/SUNDIAL.LCK is held by another run" "$scratch/err" ||
    fail "no line naming the lock file: $(cat "$scratch/err")"
  grep -q 'OLD SCREEN' "$display/WELCOME.SCR" || fail "the screen was changed while held"
fi
kill -KILL "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
holder=""
free_within_two_seconds "the SMB client holding it"

# 2. Held by a local run whose interpreter is slow: the SMB attempt is
# not granted; once the run is killed the byte is free at once.
(cd "$work" && DOS_DRIVE_C="$drive_c" COMSPEC="$slow" SUNDIAL_LOCK_WAIT=10 PATH=/usr/bin:/bin \
  exec "$sundial" </dev/null >/dev/null 2>"$scratch/err") &
run=$!  # the run itself: the subshell is replaced by it
for _ in $(seq 200); do [ -e "$work/KILLOLD.BAT" ] && break; sleep 0.05; done
[ -e "$work/KILLOLD.BAT" ] || fail "the local run never started its interpreter: $(cat "$scratch/err")"
answer="$(client try)"
[ "$answer" = STATUS_LOCK_NOT_GRANTED ] || fail "the SMB attempt beside a local run gave: $answer"
kill -KILL "$run" 2>/dev/null  # its interpreter dies with it
wait "$run" 2>/dev/null
run=""
free_within_two_seconds "the run holding it"

# 3. The control: the lock of before, flock on the display directory, is
# a lock that the server never meets: beside it the SMB client gets the
# byte, and the SMB client may not lock the directory itself. flock on
# the lock file is no better; only the byte-range lock meets it.
for held in "$display" "$display/SUNDIAL.LCK"; do
  flock --exclusive --nonblock --no-fork "$held" sleep 30 &
  run=$!
  for _ in $(seq 50); do flock --nonblock "$held" true || break; sleep 0.1; done
  ! flock --nonblock "$held" true || fail "flock could not take $held"
  answer="$(client try)"
  [ "$answer" = STATUS_SUCCESS ] || fail "the SMB attempt beside flock on $held gave: $answer"
  kill -KILL "$run" 2>/dev/null
  wait "$run" 2>/dev/null
  run=""
done
answer="$(client try-directory)"
[ "$answer" = STATUS_INVALID_DEVICE_REQUEST ] ||
  fail "an SMB lock on the display directory gave: $answer"

if [ "$failures" -gt 0 ]; then
  echo "Samba lock: $failures failed"
  exit 1
fi
echo "ok: the run lock and an SMB client's lock meet at the server, both ways; flock never meets it"
