#!/usr/bin/env bash
# Builds the readers' fuzzers with clang (ASan, UBSan), writes their seed
# corpora with our own writers and fuzzes each for a bounded time. The
# archive reader is also fuzzed from an archive at the game's scale, written
# here by kn-make-sample --large (too large to keep in the repository).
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
  ProjectFuzz HakFuzz PackageSeeds kn-make-sample CheckReadersFuzz CheckSeeds

corpus="$build/corpus"
mkdir -p "$corpus/archive"
"$build/fuzz/ArchiveSeeds" "$corpus/archive"
"$build/fuzz/MeshSeeds" "$corpus"
"$build/fuzz/PackageSeeds" "$corpus"
"$build/fuzz/CheckSeeds" "$corpus"

# The terrain archive of a world at the game's scale (120 000 entries, some
# 19 MB): a seed of its own, so that the small seeds are not fuzzed at its length.
rm -rf "$build/large-world" "$corpus/archive-large" "$build/archive-large-new"
"$build/kn-make-sample" --large "$build/large-world" >/dev/null
mkdir -p "$corpus/archive-large" "$build/archive-large-new"
mv "$build/large-world/Terrain.dsres" "$corpus/archive-large/"
rm -rf "$build/large-world"

run() {  # fuzzer, seconds, corpus folders (new inputs go into the first), more options
  local fuzzer="$1" seconds="$2" name="$1${LOG_SUFFIX:-}"
  shift 2
  echo "== fuzzing with $name for $seconds s"
  local log="$build/$name.log"
  if ! "$build/fuzz/$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$build/$name-" "$@" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$fuzzer found a fault; the input is in $build/$name-*" >&2
    return 1
  fi
  tail -n 1 "$log"
}
run ArchiveFuzz "$archive_seconds" "$corpus/archive"
# Its inputs found are as large as the seed: kept apart and dropped after the run.
LOG_SUFFIX=-large run ArchiveFuzz "$other_seconds" "$build/archive-large-new" "$corpus/archive-large" -len_control=0
rm -rf "$build/archive-large-new"
run SnoFuzz "$other_seconds" "$corpus/sno"
run AspFuzz "$other_seconds" "$corpus/asp"
run RawFuzz "$other_seconds" "$corpus/raw"
run ProjectFuzz "$other_seconds" "$corpus/project"
run HakFuzz "$other_seconds" "$corpus/hak"
run CheckReadersFuzz "$other_seconds" "$corpus/check"
echo "fuzzing found nothing"
