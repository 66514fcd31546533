#!/usr/bin/env bash
# Generates large sample worlds, runs the whole batch build of each (in
# process with its phases, and as the real program under /usr/bin/time) and
# reports wall time, CPU time, peak memory, the phases, the floor and the
# growth from the quarter world to the worlds four times its size. Each world
# is run KN_BENCH_RUNS times (default 3); every figure is the median of its runs.
#   bench/run.sh [BUILD_DIR]   (default build/release; benchmarks must be on)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/release}")
work=${TMPDIR:-/tmp}/kn-bench
runs=${KN_BENCH_RUNS:-3}
mkdir -p "$work"

declare -A worlds=(
  [quarter]="--large --tiles 75"
  [tiles4]="--large"
  [nodes4]="--large --tiles 75 --nodes-per-tile 48"
  [entries4]="--large --tiles 75 --filler-entries 480000"
)

for name in quarter tiles4 nodes4 entries4; do
  world=$work/$name
  # shellcheck disable=SC2086
  [[ -e $world/sample.knw ]] || "$bin/kn-make-sample" ${worlds[$name]} "$world" >/dev/null
  : >"$work/$name.all"
  for ((r = 0; r < runs; ++r)); do
    "$bin/bench/BuildBench" "$world" "$work/out-$name" >>"$work/$name.all"

    # The real program in batch mode, with a settings store and base table of its own.
    run=$work/run-$name
    rm -rf "$run" && mkdir -p "$run/bin" "$run/cfg/kestrel-nwn" "$run/out"
    cp "$bin/kestrel-nwn" "$world/placeables.2da" "$run/bin/"
    printf 'ds_path=%s/\nhak_path=%s/\ncur_path=\n' "$world" "$run/out" >"$run/cfg/kestrel-nwn/settings.ini"
    { yes || true; } | XDG_CONFIG_HOME="$run/cfg" /usr/bin/time -v "$run/bin/kestrel-nwn" "$world/sample.knw" \
      >/dev/null 2>"$run/time.txt"
    # Elapsed is [h:]m:ss.ss; in seconds here.
    awk -F': ' '/Elapsed \(wall/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i];
                  printf "program.wall\t%.3f\n", s}
                /Maximum resident/ {print "program.peak_kb\t" $2}' "$run/time.txt" >>"$work/$name.all"
    rm -rf "$run" "$work/out-$name"
  done
  # The median of every figure over the runs, in the order BuildBench prints them.
  awk -F'\t' '!($1 in n) {order[++keys] = $1} {v[$1, ++n[$1]] = $2}
    END {for (k = 1; k <= keys; ++k) {key = order[k]; m = n[key]; delete s
           for (i = 1; i <= m; ++i) s[i] = v[key, i] + 0
           for (i = 2; i <= m; ++i) for (j = i; j > 1 && s[j - 1] > s[j]; --j) {t = s[j]; s[j] = s[j - 1]; s[j - 1] = t}
           x = m % 2 ? s[(m + 1) / 2] : (s[m / 2] + s[m / 2 + 1]) / 2
           if (x == int(x)) printf "%s\t%d\n", key, x; else printf "%s\t%.3f\n", key, x}}' \
    "$work/$name.all" >"$work/$name.txt"
done

value() { awk -v k="$2" -F'\t' '$1 == k {print $2}' "$work/$1.txt"; }
printf '%-22s %12s %12s %12s %12s\n' figure quarter tiles4 nodes4 entries4
for key in nodes cells reads.all reads.distinct hak.bytes build.wall build.cpu build.peak_kb program.wall \
  program.peak_kb phase.open phase.lookups phase.read_inflate phase.model_text phase.walkmesh_aabb phase.tga \
  phase.export_to_folder phase.pack floor.inflate floor.write floor; do
  printf '%-22s %12s %12s %12s %12s\n' "$key" "$(value quarter $key)" "$(value tiles4 $key)" \
    "$(value nodes4 $key)" "$(value entries4 $key)"
done
echo
for name in quarter tiles4 nodes4 entries4; do
  awk -v n="$name" -F'\t' '$1 == "build.wall" {w = $2} $1 == "floor" {f = $2}
    END {printf "%-9s build / floor = %.2f\n", n, w / f}' "$work/$name.txt"
done
q=$(value quarter build.wall)
for name in tiles4 nodes4 entries4; do
  awk -v n="$name" -v q="$q" -v w="$(value $name build.wall)" 'BEGIN {printf "%-9s growth over quarter = %.2fx\n", n, w / q}'
done
