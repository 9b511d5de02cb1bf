#!/bin/bash
# sundial-preview's HTML page as a browser draws it: a headless Chromium
# screenshot of a screen with a row of blinking text above a block of full
# blocks beside a double vertical line, read back pixel by pixel.
#  - the blinking text is visible when the page is first drawn;
#  - the block is one colour, with no dark pixel row between its text rows,
#    and 16 pixels high a row, as in the picture;
#  - the blinking row meets the block, and the double line has a column
#    that runs through all six rows without a break.
# Skipped (77) without chromium or python3.
#
#   check_html_in_browser.sh SUNDIAL-PREVIEW
set -uo pipefail
readonly kSkip=77
preview="${1:?usage: $0 SUNDIAL-PREVIEW}"
command -v chromium >/dev/null || { echo "SKIP: chromium is not installed"; exit "$kSkip"; }
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit "$kSkip"; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/sundial-browser.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# Row 1: blinking yellow on red. Rows 2-7: ten yellow full blocks, a blank,
# a white double vertical line.
{
  printf '@XCEBLINK BLINK\r\n'
  for _ in 1 2 3 4 5 6; do
    printf '@X0E\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb@X0F \xba\r\n'
  done
} >"$scratch/BLOCKS.SCR"
"$preview" --html="$scratch/blocks.html" "$scratch/BLOCKS.SCR" ||
  { echo "FAIL: sundial-preview --html ended with $?"; exit 1; }

# The browser keeps its profile, cache and settings in the scratch
# directory; the sandbox needs privileges that root lacks in a container.
# The screenshot is taken as the page is first drawn, well within the
# first half of a blink.
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" \
  timeout 60 chromium --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$scratch/profile" "${sandbox[@]}" \
    --window-size=1000,400 --screenshot="$scratch/blocks.png" "file://$scratch/blocks.html" \
    >"$scratch/chromium.log" 2>&1
if [ ! -s "$scratch/blocks.png" ]; then
  echo "FAIL: chromium made no screenshot:"
  tail -n 20 "$scratch/chromium.log"
  exit 1
fi

python3 - "$scratch/blocks.png" <<'EOF'
import struct, sys, zlib

def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    pos, idat = 8, b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, 'unexpected PNG format'
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    channels = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1: line[i] = (line[i] + left) & 255
            elif kind == 2: line[i] = (line[i] + up) & 255
            elif kind == 3: line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows

YELLOW, RED, WHITE = (0xFF, 0xFF, 0x55), (0xAA, 0x00, 0x00), (0xFF, 0xFF, 0xFF)

def near(pixel, colour, tolerance=80):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))

def box_of(rows, colour, below=-1):
    points = [(x, y) for y, row in enumerate(rows) if y > below
              for x, pixel in enumerate(row) if near(pixel, colour, 8)]
    if not points:
        return None
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)

rows = read_png(sys.argv[1])
faults = []
red = box_of(rows, RED)
if red is None:
    sys.exit('FAIL: no red background of the blinking row in the screenshot')
visible = sum(near(rows[y][x], YELLOW) for y in range(red[1], red[3] + 1)
              for x in range(red[0], red[2] + 1))
if visible < 20:
    faults.append('the blinking text is not visible when the page is first drawn')
else:
    print('ok   the blinking text is visible when the page is first drawn')

block = box_of(rows, YELLOW, below=red[3])
if block is None:
    sys.exit('FAIL: no yellow block below the blinking row')
x0, y0, x1, y1 = block
faults_before = len(faults)
if y1 - y0 + 1 != 6 * 16:
    faults.append(f'the block of six rows is {y1 - y0 + 1} pixels high, not 96')
if y0 != red[3] + 1:
    faults.append(f'{y0 - red[3] - 1} pixel rows between the blinking row and the block')
gaps = [y for y in range(y0, y1 + 1)
        if not all(near(rows[y][x], YELLOW) for x in range(x0 + 1, x1))]
if gaps:
    faults.append(f'pixel rows {gaps[:8]} cross the block in another colour')
if len(faults) == faults_before:
    print('ok   the block is one colour, 16 pixels a row, meeting the row above')

line_columns = [x for x in range(x1 + 1, len(rows[0]))
                if all(near(rows[y][x], WHITE, 60) for y in range(y0, y1 + 1))]
if not line_columns:
    faults.append('no column of the double vertical line runs through the six rows unbroken')
else:
    print('ok   the double vertical line runs through the six rows unbroken')

for fault in faults:
    print('FAIL: ' + fault)
sys.exit(1 if faults else 0)
EOF
