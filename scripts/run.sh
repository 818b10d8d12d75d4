#!/usr/bin/env bash
# Installs what is missing, builds, starts the reference school server on loopback and runs the
# app: a window where a display exists, otherwise a headless tour of every area with screenshots
# in ./shots. The test command's build (build-ci) is used where it exists, else build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ -z "${QUILLO_BUILD_DIR:-}" ] && [ -f build-ci/CMakeCache.txt ]; then
  export QUILLO_BUILD_DIR=build-ci
  bash scripts/build.sh ci
else
  bash scripts/build.sh default
fi
build_dir="${QUILLO_BUILD_DIR:-build}"

data="${QUILLO_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/quillo}"
mkdir -p "$data"
port="${QUILLO_SERVER_PORT:-8765}"
"$build_dir/tools/school_server/quillo-school-server" --port "$port" --db "$data/school-server.db" --seed \
  >"$data/school-server.out" 2>"$data/school-server.log" &
server=$!
work="$(mktemp -d)"
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do grep -q "listening on" "$data/school-server.out" 2>/dev/null && break; sleep 0.1; done
if ! grep -q "listening on" "$data/school-server.out" 2>/dev/null; then
  echo "run: the school server did not start (see $data/school-server.log); the app runs without it"
fi

settings="$data/settings.json"
[ -f "$settings" ] || cat >"$settings" <<JSON
{ "school_server_host": "http://127.0.0.1:$port", "directory_host": "http://127.0.0.1:$port",
  "platform_address": "http://127.0.0.1:$port" }
JSON

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$build_dir/quillo" --data "$data" --settings "$settings" "$@"
else
  # A new student on a device of their own (a fresh data folder), and a camera that sees the
  # packaged printed picture on a grey table.
  echo "run: no display, running the headless tour of every area (screenshots in ./shots)"
  mkdir -p "$work/data" "$work/frames"
  cat >"$work/settings.json" <<JSON
{ "school_server_host": "http://127.0.0.1:$port", "directory_host": "http://127.0.0.1:$port",
  "platform_address": "http://127.0.0.1:$port" }
JSON
  frame="scale=540:-1,pad=720:1280"
  prev=""
  for a in "$@"; do  # a landscape --screen holds the camera sideways
    if [ "$prev" = "--screen" ] && [ "${a%x*}" -gt "${a#*x}" ] 2>/dev/null; then frame="scale=-1:480,pad=1280:720"; fi
    prev="$a"
  done
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$build_dir/assets/ar_target.png" \
    -vf "$frame:(ow-iw)/2:(oh-ih)/2:color=0x9a9a9a" "$work/frames/frame0.png"
  status=0
  "$build_dir/quillo" --headless --quiet --data "$work/data" --settings "$work/settings.json" \
    --camera "$work/frames" --out shots --script tests/e2e/scripts/readme_tour.txt "$@" || status=$?
  cp "$work/data/quillo.log" shots/quillo.log 2>/dev/null || true
  echo "run: $(ls shots/*.png 2>/dev/null | wc -l) screenshots in ./shots, the app's log in shots/quillo.log"
  exit "$status"
fi
