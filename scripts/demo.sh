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

# A settings store of the demo's own, so that the user's settings stay as they are.
config=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-demo.XXXXXX")
copied_table=
cleanup() {
  rm -rf "$config"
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
