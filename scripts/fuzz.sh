#!/usr/bin/env bash
# Builds the readers' fuzzers with clang (ASan, UBSan), writes their seed
# corpora with our own writers and fuzzes each for a bounded time.
#   scripts/fuzz.sh [archive seconds] [seconds for each other reader]   (defaults 60 and 20)
# BUILD_DIR overrides the build folder (default build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

archive_seconds="${1:-60}"
other_seconds="${2:-20}"
build="${BUILD_DIR:-build/fuzz}"

scripts/deps.sh
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j8 --target ArchiveFuzz ArchiveSeeds SnoFuzz AspFuzz RawFuzz MeshSeeds \
  ProjectFuzz HakFuzz PackageSeeds

corpus="$build/corpus"
mkdir -p "$corpus/archive"
"$build/fuzz/ArchiveSeeds" "$corpus/archive"
"$build/fuzz/MeshSeeds" "$corpus"
"$build/fuzz/PackageSeeds" "$corpus"

run() {  # fuzzer, seconds, corpus folder
  echo "== fuzzing with $1 for $2 s"
  local log="$build/$1.log"
  if ! "$build/fuzz/$1" -max_total_time="$2" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$build/$1-" "$3" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$1 found a fault; the input is in $build/$1-*" >&2
    return 1
  fi
  tail -n 1 "$log"
}
run ArchiveFuzz "$archive_seconds" "$corpus/archive"
run SnoFuzz "$other_seconds" "$corpus/sno"
run AspFuzz "$other_seconds" "$corpus/asp"
run RawFuzz "$other_seconds" "$corpus/raw"
run ProjectFuzz "$other_seconds" "$corpus/project"
run HakFuzz "$other_seconds" "$corpus/hak"
echo "fuzzing found nothing"
