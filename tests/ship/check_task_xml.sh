#!/bin/bash
# The Task Scheduler example FILE must be as the Task Scheduler exports
# and imports a task: UTF-16 with its byte order mark, CR LF line ends,
# well formed (checked with xmllint where it is installed), and the
# elements of each trigger and of its repetition in the order of the task
# schema's sequences, which the Task Scheduler's import may enforce.
# Skipped (77) without iconv.
#
#   check_task_xml.sh FILE
set -uo pipefail
readonly kSkip=77
file="${1:?usage: $0 FILE}"
command -v iconv >/dev/null || { echo "SKIP: iconv is not installed"; exit "$kSkip"; }

# The schema's sequences: a trigger's common elements, then a time
# trigger's own; a repetition's.
readonly kTriggerSequence="Enabled StartBoundary EndBoundary Repetition ExecutionTimeLimit RandomDelay"
readonly kRepetitionSequence="Interval Duration StopAtDurationEnd"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

[ "$(head -c 2 "$file" | od -An -tx1 | tr -d ' ')" = fffe ] ||
  fail "$file does not begin with the UTF-16 (little-endian) byte order mark"
text="$(iconv -f UTF-16 -t UTF-8 "$file")" || { echo "FAIL: $file is not UTF-16"; exit 1; }
bare_lines="$(grep -c -v $'\r$' <<<"$text")"
[ "$bare_lines" -eq 0 ] || fail "$bare_lines lines of $file do not end in CR LF"
if command -v xmllint >/dev/null; then
  xmllint --noout "$file" || fail "$file is not well-formed XML"
fi

# The names of the direct children of each ELEMENT, one line per element.
children_of() {
  awk -v parent="$1" '
    function take(tag,   name) {
      if (tag ~ /^<[?!]/) return
      name = tag; sub(/^<\/?/, "", name); sub(/[ \t\/>].*$/, "", name)
      if (tag ~ /^<\//) {
        depth--
        if (inside && depth == content_depth - 1) { print list; inside = 0 }
        return
      }
      if (inside && depth == content_depth) list = list " " name
      if (!inside && name == parent) { inside = 1; content_depth = depth + 1; list = "" }
      if (tag !~ /\/>$/) depth++
    }
    { while (match($0, /<[^>]*>/)) { take(substr($0, RSTART, RLENGTH)); $0 = substr($0, RSTART + RLENGTH) } }
  ' <<<"$text"
}

# Checks that every element's children follow SEQUENCE, each at most once.
check_order() {  # element sequence
  local element="$1" sequence="$2" children name position last found=0 failed_before=$failed
  failed=0
  while read -r children; do
    found=1
    last=-1
    for name in $children; do
      position="$(tr ' ' '\n' <<<"$sequence" | grep -n -x "$name" | cut -d: -f1)"
      if [ -z "$position" ]; then
        fail "<$element> holds <$name>, which its schema type has not"
      elif [ "$position" -le "$last" ]; then
        fail "<$element> holds $children; the schema's order is $sequence"
        break
      else
        last=$position
      fi
    done
  done < <(children_of "$element")
  [ "$found" -eq 1 ] || fail "$file has no <$element>"
  [ "$failed" -eq 0 ] && echo "ok   <$element> follows the schema: $sequence"
  [ "$failed_before" -eq 0 ] || failed=1
}

check_order TimeTrigger "$kTriggerSequence"
check_order Repetition "$kRepetitionSequence"
exit "$failed"
