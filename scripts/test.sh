#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test three times: in
# the normal build (build-ci), under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan)
# and built with clang (build-clang).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc 2>/dev/null || echo 2)"
# The three builds share the machine; the sanitizer build's files take about twice as long to
# compile, so it gets twice the share.
share="$(( (jobs + 3) / 4 ))"
# Line tables only: enough for sanitizer reports and backtraces, and the three builds with their
# statically linked test programs stay a few GB on disk instead of ten.
lean=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

QUILLO_JOBS="$share" QUILLO_BUILD_DIR="${QUILLO_BUILD_DIR:-build-ci}" bash scripts/build.sh ci "${lean[@]}" > build-ci.log 2>&1 &
ci=$!
QUILLO_JOBS="$(( share * 2 ))" QUILLO_BUILD_DIR="${QUILLO_ASAN_BUILD_DIR:-build-asan}" bash scripts/build.sh asan "${lean[@]}" > build-asan.log 2>&1 &
asan=$!
QUILLO_JOBS="$share" QUILLO_BUILD_DIR="${QUILLO_CLANG_BUILD_DIR:-build-clang}" bash scripts/build.sh clang "${lean[@]}" > build-clang.log 2>&1 &
clang=$!
failed=0
wait "$ci" || { echo "test: the ci build failed (build-ci.log):"; tail -n 40 build-ci.log; failed=1; }
wait "$asan" || { echo "test: the sanitizer build failed (build-asan.log):"; tail -n 40 build-asan.log; failed=1; }
wait "$clang" || { echo "test: the clang build failed (build-clang.log):"; tail -n 40 build-clang.log; failed=1; }
[ "$failed" -eq 0 ] || exit 1

ctest --test-dir "${QUILLO_BUILD_DIR:-build-ci}" --output-on-failure -j "$jobs"
ctest --test-dir "${QUILLO_CLANG_BUILD_DIR:-build-clang}" --output-on-failure -j "$jobs"
# Any report stops the test that caused it; leaks are checked too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "${QUILLO_ASAN_BUILD_DIR:-build-asan}" --output-on-failure -j "$jobs"
# The parsers' libFuzzer programs, built with clang, a few seconds each from their seeds.
bash scripts/fuzz.sh 4
