#!/usr/bin/env bash
# Builds the archive fuzzer with clang (ASan, UBSan), writes its seed corpus
# with our archive writer and fuzzes for a bounded time.
#   scripts/fuzz-archive.sh [seconds]   (default 60)
# BUILD_DIR overrides the build folder (default build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build="${BUILD_DIR:-build/fuzz}"

# fuzzer-no-link gives the libraries coverage too, so that the fuzzer sees
# which branches of the reader an input reaches.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DKN_SANITIZE=ON -DKN_BUILD_FUZZERS=ON -DKN_BUILD_TESTS=OFF -DKN_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j8 --target ArchiveFuzz ArchiveSeeds

corpus="$build/corpus/archive"
mkdir -p "$corpus"
"$build/fuzz/ArchiveSeeds" "$corpus"
"$build/fuzz/ArchiveFuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$build/" "$corpus"
