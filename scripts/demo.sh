#!/usr/bin/env bash
# The main job on a fresh machine: installs what is missing, builds the
# release preset, writes the sample world, points a settings file at it,
# builds the world's HAK in batch mode and lists what the HAK holds.
# Running it again rebuilds the world and replaces the HAK.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh
cmake --preset release
cmake --build --preset release

bin=$root/build/release
world=$root/build/demo/world
out=$root/build/demo/out
hak=$out/SampleWorld.hak

"$bin/kn-make-sample" "$world"
mkdir -p "$out"

# A settings store of the demo's own, so that the user's settings stay as
# they are; it is kept for opening the same world in the window afterwards.
config=$root/build/demo/config
copied_table=
cleanup() {
  [[ -n "$copied_table" ]] && rm -f "$copied_table"
  return 0
}
trap cleanup EXIT
mkdir -p "$config/kestrel-nwn"
printf 'ds_path=%s/\nhak_path=%s/\ncur_path=\n' "$world" "$out" >"$config/kestrel-nwn/settings.ini"

# The build reads the base placeables.2da beside the program. A table already
# there (the game's own, copied by the user) is used as it is; otherwise the
# sample's table stands in for this run.
if [[ ! -e "$bin/placeables.2da" ]]; then
  cp "$world/placeables.2da" "$bin/placeables.2da"
  copied_table=$bin/placeables.2da
fi

# Batch mode asks before it creates (or replaces) the HAK; answer every question with yes.
{ yes || true; } | XDG_CONFIG_HOME="$config" "$bin/kestrel-nwn" "$world/sample.knw"

echo
echo "HAK: $hak"
"$bin/kn-hak-list" "$hak"

echo
echo "To open the same sample world in the window (it needs a display), from $root:"
echo "  XDG_CONFIG_HOME=build/demo/config build/release/kestrel-nwn --open build/demo/world/sample.knw"
echo "(Create HAK there writes into build/demo/out; for the HAK's placeables.2da copy"
echo " build/demo/world/placeables.2da, or the game's own, beside the program first.)"
