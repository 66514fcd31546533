#!/usr/bin/env bash
# Builds the .sno, .asp and .raw reader fuzzers with clang (ASan, UBSan),
# writes their seed corpora with our writers and fuzzes each for a bounded time.
#   scripts/fuzz-meshes.sh [seconds per target]   (default 20)
# BUILD_DIR overrides the build folder (default build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
build="${BUILD_DIR:-build/fuzz}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DKN_SANITIZE=ON -DKN_BUILD_FUZZERS=ON -DKN_BUILD_TESTS=OFF -DKN_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j8 --target SnoFuzz AspFuzz RawFuzz MeshSeeds

corpus="$build/corpus"
"$build/fuzz/MeshSeeds" "$corpus"
for target in sno asp raw; do
  fuzzer="$build/fuzz/$(tr '[:lower:]' '[:upper:]' <<<"${target:0:1}")${target:1}Fuzz"
  "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$build/$target-" "$corpus/$target"
done
