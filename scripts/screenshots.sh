#!/usr/bin/env bash
# Makes the README's pictures of the window from the sample world:
#   scripts/screenshots.sh [OUTDIR]      (default: docs/)
# writes OUTDIR/tile-view.png, OUTDIR/walkmesh-view.png and
# OUTDIR/placeable-view.png. It builds the release preset, writes the sample
# world into a temporary folder and runs kn-screenshots, which opens the
# window on the world's project as `kestrel-nwn --open` does, with the OpenGL
# preview, and saves each view. Without a display it runs under its own
# virtual X server (xvfb-run) with Mesa's software renderer.
# KN_BIN_DIR names a build folder to take the programs from instead (the
# tests use their own build); nothing is built then.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

out=${1:-$root/docs}
source scripts/programs.sh
for program in kn-make-sample kn-screenshots; do
  if [[ ! -x "$bin/$program" ]]; then
    echo "screenshots: $bin/$program is missing (a build with the window is needed)" >&2
    exit 1
  fi
done

world=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-shots.XXXXXX")
trap 'rm -rf "$world"' EXIT
# Textures large enough to show their pattern in the pictures.
"$bin/kn-make-sample" --texture-size 64 "$world" >/dev/null
mkdir -p "$out"

# The same conditions as the OpenGL tests: X11 through xcb, Mesa's software
# renderer, no session bus; a fixed scale so the pictures have one size.
export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 DBUS_SESSION_BUS_ADDRESS=disabled: QT_SCALE_FACTOR=1
unset WAYLAND_DISPLAY
if [[ -n "${DISPLAY:-}" ]]; then
  "$bin/kn-screenshots" "$world" "$out"
else
  if ! command -v xvfb-run >/dev/null; then
    echo "screenshots: no DISPLAY and no xvfb-run (Debian package xvfb)" >&2
    exit 1
  fi
  xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" "$bin/kn-screenshots" "$world" "$out"
fi
