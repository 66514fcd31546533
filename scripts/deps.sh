#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when some are missing.
# As root it runs apt-get; otherwise it prints the line to run and fails.
set -euo pipefail

packages=(cmake ninja-build g++ zlib1g-dev libpng-dev libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
          qt6-base-dev libqt6opengl6-dev xvfb xauth xdotool libgl1-mesa-dri fonts-dejavu-core desktop-file-utils)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing: ${missing[*]}" >&2
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
