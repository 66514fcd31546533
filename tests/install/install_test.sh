#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and uses the installed
# programs as a user would: --version, a sample world, a batch build that
# finds the base placeables.2da in <prefix>/share/kestrel-nwn/, and the HAK's
# listing. Arguments: the cmake executable and the build tree.
set -euo pipefail
cmake=$1
build=$2

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kn-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log" >&2; fail "cmake --install"; }

for file in bin/kestrel-nwn bin/kn-make-sample bin/kn-hak-list bin/kn-hak-check \
            share/applications/kestrel-nwn.desktop share/mime/packages/kestrel-nwn.xml \
            share/icons/hicolor/scalable/apps/kestrel-nwn.svg share/kestrel-nwn/README.txt; do
  [[ -f "$prefix/$file" ]] || fail "not installed: $file"
done
for size in 16 32 48 64 128 256; do
  [[ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/kestrel-nwn.png" ]] || fail "no ${size}x${size} icon"
done
for tool in kestrel-nwn kn-make-sample kn-hak-list kn-hak-check; do
  [[ -x "$prefix/bin/$tool" ]] || fail "$tool is not executable"
done

# Run from a folder of its own, so that nothing is found by accident in the
# current folder or beside the build tree's programs.
cd "$tmp"

version=$("$prefix/bin/kestrel-nwn" --version) || fail "--version exited with $?"
[[ "$version" == "kestrel-nwn "[0-9]* ]] || fail "--version printed: $version"

world=$tmp/world
out=$tmp/out
"$prefix/bin/kn-make-sample" "$world" >/dev/null || fail "kn-make-sample"
mkdir -p "$out" "$tmp/config/kestrel-nwn"
cp "$world/placeables.2da" "$prefix/share/kestrel-nwn/placeables.2da"
printf 'ds_path=%s/\nhak_path=%s/\ncur_path=\n' "$world" "$out" >"$tmp/config/kestrel-nwn/settings.ini"

status=0
{ yes || true; } | XDG_CONFIG_HOME="$tmp/config" "$prefix/bin/kestrel-nwn" "$world/sample.knw" \
  >"$tmp/build.out" 2>"$tmp/build.err" || status=$?
if [[ $status -ne 0 ]]; then
  cat "$tmp/build.out" "$tmp/build.err" >&2
  fail "the batch build exited with $status"
fi
if grep -q "placeables.2da" "$tmp/build.err"; then
  cat "$tmp/build.err" >&2
  fail "the build did not find the base table in share/kestrel-nwn"
fi

hak=$out/SampleWorld.hak
[[ -f "$hak" ]] || fail "no HAK at $hak"
"$prefix/bin/kn-hak-list" "$hak" >"$tmp/list.txt" || fail "kn-hak-list exited with $?"
grep -Eq '^placeables\.2da +2017 ' "$tmp/list.txt" || { cat "$tmp/list.txt" >&2; fail "the HAK holds no placeables.2da"; }

"$prefix/bin/kn-hak-check" --help >/dev/null || fail "kn-hak-check --help exited with $?"

echo "installed, built and listed from $prefix"
