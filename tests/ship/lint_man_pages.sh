#!/bin/bash
# Every manual page in DIR must format without a single warning: groff in
# its strictest mode (-ww) and mandoc's lint (warnings and worse). Each
# tool that is installed is used; with neither, the check is skipped (77).
# With VERSION, each page's title line must name "sundial VERSION", so that
# a new version cannot leave a page behind.
#
#   lint_man_pages.sh DIR [VERSION]
set -uo pipefail
readonly kSkip=77
dir="${1:?usage: $0 DIR [VERSION]}"
version="${2:-}"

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
if [ -n "$version" ]; then
  for page in "${pages[@]}"; do
    grep -q "^\.TH .* \"sundial $version\"" "$page" ||
      { echo "FAIL: ${page##*/} does not name sundial $version: $(grep -m1 '^\.TH' "$page")"; failed=1; }
  done
fi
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
