#!/usr/bin/env bash
# Makes the README's contact sheet of the sample tileset:
#   scripts/tileset-sheet.sh [OUT.png]      (default: docs/tileset-sheet.png)
# It builds the release preset, writes the sample world into a temporary
# folder, builds its HAK in batch mode (with settings of its own) and draws
# the HAK with kn-hak-check --picture. KN_BIN_DIR names a build folder to
# take the programs from instead; nothing is built then.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

out=${1:-$root/docs/tileset-sheet.png}
source scripts/programs.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-sheet.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Textures large enough to show their pattern, as in the window's pictures.
"$bin/kn-make-sample" --texture-size 64 "$work/world" >/dev/null
mkdir -p "$work/config/kestrel-nwn" "$work/out"
printf 'ds_path=%s/\nhak_path=%s/\ncur_path=\n' "$work/world" "$work/out" >"$work/config/kestrel-nwn/settings.ini"
# The build reads the base placeables.2da beside the program: a copy of the
# program in the work folder gets the sample's table.
cp "$bin/kestrel-nwn" "$work/kestrel-nwn"
cp "$work/world/placeables.2da" "$work/placeables.2da"
# Exit code 5 (written, with something to say) still gives the HAK to draw.
status=0
printf 'y\ny\n' | XDG_CONFIG_HOME="$work/config" HOME="$work" TMPDIR="$work" "$work/kestrel-nwn" "$work/world/sample.knw" \
  >/dev/null 2>"$work/build.log" || status=$?
if [[ $status -ne 0 && $status -ne 5 ]]; then
  cat "$work/build.log" >&2
  exit "$status"
fi
mkdir -p "$(dirname "$out")"
# The check's findings are marked in the picture; its exit code says only
# whether one was an error.
"$bin/kn-hak-check" --picture "$out" "$work/out/SampleWorld.hak" || [[ $? -eq 1 ]]
echo "$out"
