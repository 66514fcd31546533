#!/usr/bin/env bash
# The batch build of the --large world and of its heavy variant (every floor
# quad split 27 x 27 on 12 tiles) with 1, 4 and 8 threads (KESTREL_NWN_THREADS):
# the median wall time and peak memory of KN_BENCH_RUNS runs (default 5) of
# the real program, the median floor of KN_BENCH_FLOOR_RUNS runs (default 3)
# of BuildBench on the same world just before (its flush varies most), and
# wall time over floor.
#   bench/threads.sh [BUILD_DIR]   (default build/release; benchmarks must be on)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/release}")
work=${TMPDIR:-/tmp}/kn-bench
runs=${KN_BENCH_RUNS:-5}
mkdir -p "$work"

declare -A worlds=([tiles4]="--large" [heavy]="--large --tiles 12 --subdivide 27")
median() { sort -n | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

printf '%-7s %7s %9s %9s %9s %8s %11s\n' world threads wall cpu floor 'w/floor' 'peak (MB)'
for name in tiles4 heavy; do
  world=$work/$name
  # shellcheck disable=SC2086
  [[ -e $world/sample.knw ]] || "$bin/kn-make-sample" ${worlds[$name]} "$world" >/dev/null
  floor=$(for ((r = 0; r < ${KN_BENCH_FLOOR_RUNS:-3}; ++r)); do
    KESTREL_NWN_THREADS=1 "$bin/bench/BuildBench" "$world" "$work/out-$name" | awk -F'\t' '$1 == "floor" {print $2}'
    rm -rf "$work/out-$name"
  done | median)
  run=$work/run-$name
  rm -rf "$run" && mkdir -p "$run/bin" "$run/cfg/kestrel-nwn" "$run/out"
  cp "$bin/kestrel-nwn" "$world/placeables.2da" "$run/bin/"
  printf 'ds_path=%s/\nhak_path=%s/\ncur_path=\n' "$world" "$run/out" >"$run/cfg/kestrel-nwn/settings.ini"
  for threads in 1 4 8; do
    : >"$run/all"
    for ((r = 0; r < runs; ++r)); do
      rm -f "$run/out/"*
      { yes || true; } | KESTREL_NWN_THREADS=$threads XDG_CONFIG_HOME="$run/cfg" \
        /usr/bin/time -f '%e %M %U %S' -o "$run/time" "$run/bin/kestrel-nwn" "$world/sample.knw" >/dev/null 2>&1 || true
      cat "$run/time" >>"$run/all"
    done
    wall=$(awk '{print $1}' "$run/all" | median)
    peak=$(awk '{print $2 / 1024}' "$run/all" | median)
    cpu=$(awk '{print $3 + $4}' "$run/all" | median)
    printf '%-7s %7d %9.3f %9.3f %9.3f %8.2f %11.0f\n' "$name" "$threads" "$wall" "$cpu" "$floor" \
      "$(awk -v w="$wall" -v f="$floor" 'BEGIN {print w / f}')" "$peak"
  done
  rm -rf "$run"
done
