#!/usr/bin/env bash
# Builds the parsers' libFuzzer programs (fuzz/) with clang, instrumented for libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, into build-fuzz/, and runs each for a while
# from its seeds in tests/data. What a run finds new is kept in build-fuzz/corpus/<name>, so the
# next run starts from there; an input that breaks a parser is saved in build-fuzz/found/.
#
#   scripts/fuzz.sh                 # 5 seconds each (the test command runs this)
#   scripts/fuzz.sh 3600            # an hour each
#   scripts/fuzz.sh 600 record      # ten minutes of the record reader only
#
# A saved input is replayed by the program of any build: build-ci/fuzz/fuzz_record FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-5}"
shift || true
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(record picture items answer scene)
build_dir="${QUILLO_FUZZ_BUILD_DIR:-build-fuzz}"
jobs="${QUILLO_JOBS:-$(nproc 2>/dev/null || echo 2)}"
clang="${QUILLO_CLANG:-clang-14}"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_FUZZ=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_C_COMPILER="$clang" -DCMAKE_CXX_COMPILER="${clang/clang/clang++}" >"$build_dir.log" 2>&1 ||
  { cat "$build_dir.log"; exit 1; }
targets=()
for n in "${names[@]}"; do targets+=("fuzz_$n"); done
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}" >>"$build_dir.log" 2>&1 ||
  { tail -n 40 "$build_dir.log"; exit 1; }

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=0
for n in "${names[@]}"; do
  seeds=$(grep "^$n " "$build_dir/fuzz/seeds.txt" | cut -d' ' -f2-)
  corpus="$build_dir/corpus/$n"
  found="$build_dir/found/$n"
  mkdir -p "$corpus" "$found"
  # shellcheck disable=SC2086  # the seed folders are separate arguments
  if "$build_dir/fuzz/fuzz_$n" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$found/" "$corpus" $seeds >"$build_dir/fuzz_$n.log" 2>&1; then
    echo "fuzz: $n: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build_dir/fuzz_$n.log" | grep -o '[0-9]*$') runs in ${seconds} s, no fault"
  else
    echo "fuzz: $n found a fault (input in $found/, log $build_dir/fuzz_$n.log):"
    grep -E "ERROR|SUMMARY|Test unit written" "$build_dir/fuzz_$n.log" | head -n 5
    failed=1
  fi
done
exit "$failed"
