#!/usr/bin/env bash
# Builds the release preset and installs Kestrel NWN for the current user,
# without root: into ~/.local, or into $PREFIX when it is set.
#   scripts/install-local.sh
#   PREFIX=/opt/kestrel scripts/install-local.sh
# Then refreshes the desktop, MIME and icon databases of that prefix when the
# tools for them are there, so that a .knw opens with the program.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=${PREFIX:-$HOME/.local}

scripts/deps.sh
cmake --preset release
cmake --build --preset release
cmake --install build/release --prefix "$prefix"

share=$prefix/share
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$share/applications" || echo "update-desktop-database failed; the menu may show the program later" >&2
fi
if command -v update-mime-database >/dev/null; then
  update-mime-database "$share/mime" || echo "update-mime-database failed; .knw files may not open with the program yet" >&2
fi
# An icon cache needs the theme's index; without one the icons are found without a cache.
if command -v gtk-update-icon-cache >/dev/null && [[ -f "$share/icons/hicolor/index.theme" ]]; then
  gtk-update-icon-cache --quiet "$share/icons/hicolor" || echo "gtk-update-icon-cache failed" >&2
fi

echo
echo "Installed Kestrel NWN into $prefix"
echo "Copy the game's placeables.2da into $share/kestrel-nwn/ so that HAKs carry the placeables."
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *)
    echo
    echo "$prefix/bin is not in your PATH. Add it by putting this line in ~/.profile"
    echo "(or ~/.bashrc) and logging in again:"
    echo "  export PATH=\"$prefix/bin:\$PATH\""
    ;;
esac
