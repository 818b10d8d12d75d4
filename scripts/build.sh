#!/usr/bin/env bash
# Configures and builds Quillo into build/ (or $QUILLO_BUILD_DIR).
# Usage: build.sh [default|ci|clang|asan] [cmake settings...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
build_dir="${QUILLO_BUILD_DIR:-build}"
jobs="${QUILLO_JOBS:-$(nproc 2>/dev/null || echo 2)}"
cmake --preset "$preset" -B "$build_dir" "${@:2}" >/dev/null
cmake --build "$build_dir" -j "$jobs"
