#!/usr/bin/env bash
# Screenshots of headless e2e scripts at the phone, tablet and landscape sizes, to tell whether a
# change moved any pixel.
#   tools/shots_compare.sh shoot BUILD_DIR OUT_DIR [SCRIPT...]   (default: a tour of the screens)
#   tools/shots_compare.sh compare DIR_A DIR_B                   (pixel for pixel, with ffmpeg)
# Each script runs against its own reference school server (fresh seeded database, port chosen
# by the server) with its own data folder, the same seed as the e2e tests, so runs repeat.
set -uo pipefail
cd "$(dirname "$0")/.."

shoot_one() {  # build out script screen
  local build=$1 out=$2 script=$3 screen=$4
  local name="${script%.txt}@$screen" work
  work=$(mktemp -d)
  "$build/tools/school_server/quillo-school-server" --port 0 --db "$work/school.db" --seed >"$work/server.out" 2>"$work/server.log" &
  local server=$! port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/server.out" 2>/dev/null | head -1)
    [ -n "$port" ] && break
    sleep 0.05
  done
  local host="http://127.0.0.1:$port"
  printf '{ "school_server_host": "%s", "directory_host": "%s", "platform_address": "%s" }\n' "$host" "$host" "$host" >"$work/settings.json"
  mkdir -p "$work/data" "$out/$name"
  # A student with vocabulary cards, as the e2e tests start the lesson and device tours; the
  # start-up script begins on a device no one has used.
  [ "$script" = startup.txt ] || cp tests/data/records/vocab_items.dat "$work/data/userinfo_20231234.dat"
  "$build/quillo" --headless --quiet --screen "$screen" --data "$work/data" --settings "$work/settings.json" --seed 7 \
    --pictures "$work/pictures" \
    --out "$out/$name" --script "tests/e2e/scripts/$script" >"$out/$name.log" 2>&1
  echo "$name: exit $?" >>"$out/runs.txt"
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$work"
}

case "${1:-}" in
  shoot)
    build=$2 out=$3
    shift 3
    scripts=("$@")
    [ ${#scripts[@]} -gt 0 ] || scripts=(tour.txt startup.txt device_tour.txt lesson.txt lesson_photos.txt email_signin.txt)
    rm -rf "$out" && mkdir -p "$out"
    for screen in 1080x1920 1536x2048 2048x1536; do
      (for s in "${scripts[@]}"; do shoot_one "$build" "$out" "$s" "$screen"; done) &
    done
    wait
    sort -o "$out/runs.txt" "$out/runs.txt"
    echo "$(find "$out" -name '*.png' | wc -l) shots in $out"
    ;;
  compare)
    a=$2 b=$3 differ=0 same=0
    # Pixels, not file bytes: two PNG writers may pack the same picture differently.
    pixels() { ffmpeg -nostdin -v error -i "$1" -f rawvideo -pix_fmt rgba - 2>/dev/null | md5sum; }
    while IFS= read -r f; do
      rel=${f#"$a"/}
      if [ ! -f "$b/$rel" ]; then echo "only in $a: $rel"; differ=$((differ + 1))
      elif cmp -s "$f" "$b/$rel" || [ "$(pixels "$f")" = "$(pixels "$b/$rel")" ]; then same=$((same + 1))
      else echo "differs: $rel"; differ=$((differ + 1)); fi
    done < <(find "$a" -name '*.png' | sort)
    while IFS= read -r f; do
      rel=${f#"$b"/}
      [ -f "$a/$rel" ] || { echo "only in $b: $rel"; differ=$((differ + 1)); }
    done < <(find "$b" -name '*.png' | sort)
    diff -q "$a/runs.txt" "$b/runs.txt" >/dev/null || { echo "exit codes differ:"; diff "$a/runs.txt" "$b/runs.txt"; }
    echo "$same identical, $differ different"
    [ "$differ" -eq 0 ]
    ;;
  *) sed -n 2,7p "$0"; exit 2 ;;
esac
