#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, address and undefined-behaviour sanitizers in a
# build directory of their own, makes a seed corpus with the test suite, and fuzzes the
# probe plus the compressed recovery for a bounded time.
#   bash scripts/fuzz.sh [seconds]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=$(realpath -m "${ORVANE_FUZZ_BUILD_DIR:-build-fuzz}")

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DORVANE_FUZZ=ON -DORVANE_BUILD_QT=OFF >/dev/null
cmake --build "$build" --target compressed_image_fuzzer archive_tools_tests

corpus="$build/fuzz-corpus/compressed"
seeds="$build/fuzz-seeds/compressed"
mkdir -p "$corpus" "$seeds"
ORVANE_FUZZ_SEEDS="$seeds" "$build/tests/compressed/archive_tools_tests" \
  --gtest_filter='FuzzSeeds.*' >/dev/null
cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true

# Found crashes land in $build/fuzz-artifacts; a crash fails this script.
mkdir -p "$build/fuzz-artifacts"
"$build/fuzz/compressed_image_fuzzer" "$corpus" \
  -max_total_time="$seconds" -max_len=262144 -timeout=20 -rss_limit_mb=4096 \
  -artifact_prefix="$build/fuzz-artifacts/" -print_final_stats=1
