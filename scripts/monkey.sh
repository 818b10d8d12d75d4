#!/usr/bin/env bash
# Long runs of the scene monkey (tests/app/monkey_test.cpp) in the sanitizer build: every scene,
# random taps, drags, typed bytes and answers, a new seed each round until one fails or the
# rounds are done. Usage: monkey.sh [ROUNDS] [FRAMES]   (defaults 20 rounds of 5000 frames)
# A failure prints its seed; QUILLO_MONKEY_SEED=N QUILLO_MONKEY_FRAMES=N replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-20}"
frames="${2:-5000}"
build_dir="${QUILLO_ASAN_BUILD_DIR:-build-asan}"
cmake --preset asan -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j "${QUILLO_JOBS:-4}" --target test_app quillo_assets quillo_bake_content >/dev/null
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for ((round = 1; round <= rounds; round++)); do
  seed="${QUILLO_MONKEY_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}"
  echo "monkey: round $round of $rounds, seed $seed, $frames frames a scene"
  if ! QUILLO_MONKEY_SEED="$seed" QUILLO_MONKEY_FRAMES="$frames" \
      "$build_dir/tests/test_app" --gtest_filter='Monkey.*' --gtest_brief=1; then
    echo "monkey: failed with seed $seed (QUILLO_MONKEY_SEED=$seed QUILLO_MONKEY_FRAMES=$frames)"
    exit 1
  fi
done
echo "monkey: $rounds rounds passed"
