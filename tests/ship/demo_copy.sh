# What the checks of the programs as shipped share, sourced by each: the
# programs by their full paths (the runs happen elsewhere), and a scratch
# copy of demo/ that is removed on exit.

# full_path PROGRAM: its full path, found on PATH where it is a bare name.
full_path() {
  local found
  found="$(command -v "$1")" || { echo "FAIL: no program $1" >&2; exit 1; }
  realpath "$found"
}

# copy_demo LABEL: the demo's drive_c and work in a new scratch directory;
# sets source_dir and scratch.
copy_demo() {
  source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/sundial-$1-XXXXXX")"
  trap 'rm -rf "$scratch"' EXIT
  cp -r "$source_dir/demo/drive_c" "$source_dir/demo/work" "$scratch/"
}
