#!/usr/bin/env bash
# Installs what is missing, builds, starts the reference school server on loopback and runs the
# app: a window where a display exists, otherwise headless with screenshots in ./shots.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh default
build_dir="${QUILLO_BUILD_DIR:-build}"

data="${QUILLO_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/quillo}"
mkdir -p "$data"
port="${QUILLO_SERVER_PORT:-8765}"
"$build_dir/tools/school_server/quillo-school-server" --port "$port" --db "$data/school-server.db" --seed \
  >"$data/school-server.out" 2>"$data/school-server.log" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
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
  echo "run: no display, running the headless tour (screenshots in ./shots)"
  "$build_dir/quillo" --headless --data "$data" --settings "$settings" --out shots \
    --script tests/e2e/scripts/tour.txt "$@"
fi
