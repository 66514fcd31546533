#!/usr/bin/env bash
# Builds the program (release preset) and shows its usage.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset release
cmake --build --preset release
build/release/kestrel-nwn --help
