#!/usr/bin/env bash
# Remakes the program's PNG icons from its SVG, after a change to the SVG.
# The PNGs are kept in the repository, so that building and installing need
# no SVG converter; this script needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../data/icons/hicolor"

if ! command -v rsvg-convert >/dev/null; then
  echo "make-icons.sh: rsvg-convert is missing; install it with: apt-get install librsvg2-bin" >&2
  exit 1
fi

svg=scalable/apps/kestrel-nwn.svg
for size in 16 32 48 64 128 256; do
  mkdir -p "${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" --format png --output "${size}x${size}/apps/kestrel-nwn.png" "$svg"
done
echo "Icons written under $(pwd)"
