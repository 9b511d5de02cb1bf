#!/bin/bash
# The documents hold together: every relative link in README.md and docs/
# leads to a file that is there and, with a #part, to one of its headings;
# the README's table of exit statuses lists the statuses that the manual
# page sundial(1) lists; the README's examples start only programs that
# the demo builds; and no crontab line of a manual page is continued.
#
#   check_documents.sh SOURCE_DIR
#
# Exit status: 0 all hold, 1 otherwise (each fault on one line).
set -uo pipefail

readonly kSourceDir="$1"
faults=0
fault() {
  echo "FAIL: $*"
  faults=$((faults + 1))
}

# The anchor a heading gets: lower case, punctuation dropped, blanks as "-".
anchors_of() {
  sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr '[:upper:]' '[:lower:]' |
    sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

# Every "](target)" of a document that is not a URL.
links_of() {
  grep -o '](\([^)]*\))' "$1" | sed 's/^](\(.*\))$/\1/' | grep -v '^[a-z]*://'
}

check_links() {
  local document="$1" link file anchor
  while IFS= read -r link; do
    file=${link%%#*}
    anchor=${link#"$file"}
    anchor=${anchor#\#}
    if [ -z "$file" ]; then
      file=$document
    else
      file="$(dirname "$document")/$file"
    fi
    if [ ! -e "$file" ]; then
      fault "${document#"$kSourceDir"/}: the link ($link) leads to no file"
    elif [ -n "$anchor" ] && ! anchors_of "$file" | grep -qx -- "$anchor"; then
      fault "${document#"$kSourceDir"/}: the link ($link) names no heading of ${file#"$kSourceDir"/}"
    fi
  done < <(links_of "$document")
}

# The first column of the README's exit-status table, and the statuses
# that the page's EXIT STATUS section sets in bold after .TP.
readme_statuses() {
  sed -n '/^## Exit statuses/,/^## /p' "$kSourceDir/README.md" |
    sed -n 's/^| \([0-9][0-9]*\) |.*/\1/p'
}
page_statuses() {
  sed -n '/^\.SH EXIT STATUS/,/^\.SH [^E]/p' "$kSourceDir/man/sundial.1" |
    sed -n '/^\.TP/{n;s/^\.B \([0-9][0-9]*\)$/\1/p}'
}

for document in "$kSourceDir/README.md" "$kSourceDir"/docs/*.md; do
  check_links "$document"
done

readme=$(readme_statuses | sort -n | tr '\n' ' ')
page=$(page_statuses | sort -n | tr '\n' ' ')
[ -n "$readme" ] || fault "README.md: no table of exit statuses under '## Exit statuses'"
[ "$readme" = "$page" ] ||
  fault "exit statuses: README.md lists ${readme:-none}, man/sundial.1 lists ${page:-none}"

# The README's examples run in the demo's scratch copy, build/demo-run:
# every program they start from the build (../../NAME) is one that
# run_demo.sh builds.
demo_targets=" $(sed -n 's/.*--target \(.*\)$/\1/p' "$kSourceDir/demo/run_demo.sh") "
while IFS= read -r program; do
  [[ "$demo_targets" == *" $program "* ]] ||
    fault "README.md: its example runs ../../$program, which demo/run_demo.sh does not build"
done < <(grep -o '\.\./\.\./[a-z][a-z-]*' "$kSourceDir/README.md" | sed 's|^\.\./\.\./||' | sort -u)

# A crontab line cannot be continued: no schedule line of a manual page's
# example ends in a backslash (\e).
for page in "$kSourceDir"/man/*.1; do
  grep -n '^[*0-9][*0-9/,-]* [*0-9/,-]* .*\\e$' "$page" | while IFS=: read -r line _; do
    echo "FAIL: ${page#"$kSourceDir"/}:$line: a crontab line is continued with a backslash"
  done | grep . && faults=$((faults + 1))
done

[ "$faults" -eq 0 ] || exit 1
echo "links, exit statuses, the README's examples and the crontab lines agree"
