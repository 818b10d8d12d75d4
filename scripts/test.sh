#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QUILLO_BUILD_DIR="${QUILLO_BUILD_DIR:-build-ci}"
bash scripts/build.sh ci
ctest --test-dir "$QUILLO_BUILD_DIR" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
