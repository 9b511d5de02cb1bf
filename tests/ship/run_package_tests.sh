#!/bin/bash
# The Debian package's tests (debian/tests/control) as autopkgtest runs
# them, for a machine without a testbed: each stanza's fields and
# restrictions must be known ones, each test is run from the top of the
# source tree, and it passes when it ends with status 0 and, unless it
# allows it, prints nothing on standard error.
#
#   run_package_tests.sh --syntax     checks the control file only
#   run_package_tests.sh              the tests on the installed package
#   run_package_tests.sh --root DIR   the tests on the package unpacked in DIR
#                                     (dpkg-deb -x): /usr/ in a test's
#                                     command names DIR/usr/
set -uo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
control="$source_dir/debian/tests/control"
mode=run root=
case "${1:-}" in
  --syntax) mode=syntax ;;
  --root) root="$(realpath "${2:?usage: $0 [--syntax | --root DIR]}")" ;;
  "") ;;
  *) echo "usage: $0 [--syntax | --root DIR]" >&2; exit 2 ;;
esac

readonly kFields=" Tests Test-Command Restrictions Features Depends Tests-Directory Classes Architecture "
readonly kRestrictions=" allow-stderr breaks-testbed build-needed flaky hint-testsuite-triggers
  isolation-container isolation-machine needs-internet needs-reboot needs-root needs-sudo
  rw-build-tree skip-foreign-architecture skip-not-installable skippable superficial "

# The stanzas, one a line: fields separated by \x1f, each "Name: value",
# continuation lines joined, comments dropped.
stanzas() {
  awk '
    /^#/ { next }
    /^[ \t]*$/ { if (stanza != "") print stanza; stanza = ""; next }
    /^[ \t]/ { sub(/^[ \t]+/, " "); stanza = stanza $0; next }
    { stanza = (stanza == "" ? $0 : stanza "\037" $0) }
    END { if (stanza != "") print stanza }
  ' "$control"
}
field() {  # stanza name: the field's value, empty if absent
  tr '\037' '\n' <<<"$1" | sed -n "s/^$2:[[:space:]]*//p"
}

failed=0 count=0
fail() { echo "FAIL: $*"; failed=1; stanza_failed=1; }
while IFS= read -r stanza; do
  count=$((count + 1)) stanza_failed=0
  name="$(field "$stanza" Features | sed -n 's/.*test-name=\([^ ,]*\).*/\1/p')"
  name="${name:-test $count}"
  while IFS= read -r line; do
    key="${line%%:*}"
    [ "$key" != "$line" ] || { fail "$name: not a field: $line"; continue; }
    [[ "$kFields" == *" $key "* ]] || fail "$name: unknown field $key"
  done < <(tr '\037' '\n' <<<"$stanza")
  for restriction in $(field "$stanza" Restrictions | tr ',' ' '); do
    [[ "$kRestrictions" == *[[:space:]]"$restriction"[[:space:]]* ]] ||
      fail "$name: unknown restriction $restriction"
  done
  command="$(field "$stanza" Test-Command)"
  tests="$(field "$stanza" Tests)"
  if { [ -n "$command" ] && [ -n "$tests" ]; } || { [ -z "$command" ] && [ -z "$tests" ]; }; then
    fail "$name: needs either Tests or Test-Command"
    continue
  fi
  if [ -n "$tests" ]; then
    for test in $(tr ',' ' ' <<<"$tests"); do
      [ -x "$source_dir/debian/tests/$test" ] || fail "$name: no executable debian/tests/$test"
    done
    command="$(for test in $(tr ',' ' ' <<<"$tests"); do printf 'debian/tests/%s && ' "$test"; done)true"
  fi
  [ "$stanza_failed" -eq 0 ] || continue
  [ "$mode" = syntax ] && { echo "ok   $name: fields"; continue; }

  [ -z "$root" ] || command="$(sed -E "s#(^|[[:space:]])/usr/#\\1$root/usr/#g" <<<"$command")"
  errors="$(mktemp)"
  (cd "$source_dir" && bash -ec "$command" </dev/null 2>"$errors")
  status=$?
  if [ "$status" -ne 0 ]; then
    fail "$name ended with status $status: $(cat "$errors")"
  elif [ -s "$errors" ] && [[ " $(field "$stanza" Restrictions | tr ',' ' ') " != *" allow-stderr "* ]]; then
    fail "$name printed on standard error: $(cat "$errors")"
  else
    echo "ok   $name"
  fi
  rm -f "$errors"
done < <(stanzas)
[ "$count" -gt 0 ] || fail "$control has no tests"
exit "$failed"
