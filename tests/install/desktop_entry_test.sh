#!/usr/bin/env bash
# Checks the desktop entry with desktop-file-validate and the MIME package with
# update-mime-database, and that a *.knw maps to the type the entry opens.
# Exits 77 (skipped) when neither tool is there. Argument: the source tree.
set -euo pipefail
data=$1/data
entry=$data/kestrel-nwn.desktop

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kn-desktop.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

checked=0
if command -v desktop-file-validate >/dev/null; then
  # It exits 0 on hints too; those are faults here as well.
  report=$(desktop-file-validate "$entry" 2>&1) || { echo "$report" >&2; fail "desktop-file-validate"; }
  [[ -z "$report" ]] || { echo "$report" >&2; fail "desktop-file-validate reported something"; }
  checked=1
else
  echo "desktop-file-validate not found (Debian: desktop-file-utils); entry not validated"
fi

grep -qx 'Exec=kestrel-nwn --open %f' "$entry" || fail "the entry does not run kestrel-nwn --open %f"
type=$(sed -n 's/^MimeType=\([^;]*\);$/\1/p' "$entry")
[[ -n "$type" ]] || fail "the entry names no single MIME type"

if command -v update-mime-database >/dev/null; then
  mkdir -p "$tmp/mime/packages"
  cp "$data/kestrel-nwn.xml" "$tmp/mime/packages/"
  XDG_DATA_HOME=$tmp XDG_DATA_DIRS=$tmp update-mime-database "$tmp/mime" 2>"$tmp/mime.err" || { cat "$tmp/mime.err" >&2; fail "update-mime-database"; }
  [[ ! -s "$tmp/mime.err" ]] || { cat "$tmp/mime.err" >&2; fail "update-mime-database complained"; }
  grep -q ":$type:\*\.knw$" "$tmp/mime/globs2" || { cat "$tmp/mime/globs2" >&2; fail "*.knw is not $type"; }
  checked=1
else
  echo "update-mime-database not found (Debian: shared-mime-info); MIME package not checked"
fi

[[ $checked -eq 1 ]] || exit 77
echo "desktop entry and MIME package checked"
