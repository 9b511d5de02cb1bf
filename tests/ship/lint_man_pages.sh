#!/bin/bash
# Every manual page in DIR must format without a single warning: groff in
# its strictest mode (-ww) and mandoc's lint (warnings and worse). Each
# tool that is installed is used; with neither, the check is skipped (77).
#
#   lint_man_pages.sh DIR
set -uo pipefail
readonly kSkip=77
dir="${1:?usage: $0 DIR}"

shopt -s nullglob
pages=("$dir"/*.[1-8])
[ ${#pages[@]} -gt 0 ] || { echo "FAIL: no manual pages in $dir"; exit 1; }

linters=()
command -v groff >/dev/null && linters+=(groff)
command -v mandoc >/dev/null && linters+=(mandoc)
[ ${#linters[@]} -gt 0 ] || { echo "SKIP: neither groff nor mandoc is installed"; exit "$kSkip"; }

lint() {  # linter page: prints what the linter complains of
  case "$1" in
    groff) groff -t -man -ww -z "$2" 2>&1 ;;
    mandoc) mandoc -T lint -W warning "$2" 2>&1 ;;
  esac
}

failed=0
for page in "${pages[@]}"; do
  for linter in "${linters[@]}"; do
    complaints="$(lint "$linter" "$page")"
    if [ -n "$complaints" ]; then
      echo "FAIL: $linter on ${page##*/}:"
      echo "$complaints"
      failed=1
    else
      echo "ok   $linter on ${page##*/}"
    fi
  done
done
exit "$failed"
