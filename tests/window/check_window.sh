#!/usr/bin/env bash
# Opens the real window under a virtual display, saves a screenshot after some frames and checks
# that it shows the start-up screen (mostly the brand blue), not a blank or black window.
set -euo pipefail
app="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing (package xvfb)"; exit 1
fi
# Under the sanitizer the build sets QUILLO_PRELOAD (see tests/CMakeLists.txt), for the app only.
launch=("$app")
if [ -n "${QUILLO_PRELOAD:-}" ]; then launch=(env "LD_PRELOAD=$QUILLO_PRELOAD" "$app"); fi
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "${launch[@]}" --quiet --data "$work/data" --screen 540x960 --screenshot-after 20 "$work/window.png" --quit-after 40
test -s "$work/window.png"
python3 - "$work/window.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
pos, idat, w, h, ctype = 8, b"", 0, 0, 0
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
bpp = {2: 3, 6: 4}[ctype]
raw = zlib.decompress(idat)
stride = w * bpp
# A pixel near the top left must be the brand blue #1F3A93.
row = h // 8
def unfilter(raw):
    out, prev = [], bytearray(stride)
    for r in range(h):
        f = raw[r * (stride + 1)]
        cur = bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            a = cur[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1: cur[i] = (cur[i] + a) & 255
            elif f == 2: cur[i] = (cur[i] + b) & 255
            elif f == 3: cur[i] = (cur[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out.append(cur)
        prev = cur
    return out
rows = unfilter(raw)
r, g, b = rows[row][4 * bpp:4 * bpp + 3]
print(f"window {w}x{h}, pixel at the top left area: #{r:02X}{g:02X}{b:02X}")
assert abs(r - 0x1F) < 12 and abs(g - 0x3A) < 12 and abs(b - 0x93) < 12, "the window does not show the start-up screen"
PY
echo "window shell: real window opened and drew the start-up screen"
