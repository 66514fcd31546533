# Sourced by the scripts that run this repository's programs, from the top
# of the repository with root set to it: sets bin to the folder they are
# taken from. KN_BIN_DIR names a build folder to take them from, and nothing
# is built then; otherwise what is missing is installed and the release
# preset is built.
if [[ -n "${KN_BIN_DIR:-}" ]]; then
  bin=$KN_BIN_DIR
else
  scripts/deps.sh
  cmake --preset release
  cmake --build --preset release
  bin=$root/build/release
fi
