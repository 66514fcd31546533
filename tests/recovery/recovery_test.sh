#!/usr/bin/env bash
# Recovery after a crash, through the real program on a virtual X server:
# an edit, the recovery copy written, kill -9, a new start that offers it;
# Restore gives back the project as it was before the kill and Save writes it
# to the original file. A copy discarded is deleted; a damaged copy is
# refused with one message and the window starts as usual.
#   recovery_test.sh KESTREL_NWN KN_MAKE_SAMPLE
set -euo pipefail
exe=$1
sample=$2
for tool in xdotool Xvfb; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb=
kestrel=
cleanup() {
  [[ -n $kestrel ]] && kill -9 "$kestrel" 2>/dev/null || true
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
mkdir -p "$HOME" "$XDG_CONFIG_HOME/kestrel-nwn"
"$sample" "$work/world" >/dev/null
printf 'ds_path=%s/\nhak_path=\ncur_path=\n' "$work/world" >"$XDG_CONFIG_HOME/kestrel-nwn/settings.ini"
project=$work/world/sample.knw
cp "$project" "$work/original.knw"
autosave=$XDG_STATE_HOME/kestrel-nwn/autosave

# A display of our own.
for ((d = 90; d < 190; ++d)); do
  [[ -e /tmp/.X$d-lock ]] && continue
  Xvfb ":$d" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  if kill -0 "$xvfb" 2>/dev/null; then break; fi
  xvfb=
done
[[ -n $xvfb ]] || fail "no virtual X server"
export DISPLAY=:$d QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 DBUS_SESSION_BUS_ADDRESS=disabled:
export KESTREL_NWN_AUTOSAVE_SECONDS=1
# Mesa's driver is unloaded before a sanitizer build checks for leaks at the
# end, so what it keeps cannot be told apart by name; the leaks of the
# window are looked for by the OpenGL tests in process.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

start() { "$exe" --open "$project" >"$work/out.txt" 2>&1 & kestrel=$!; }
# The id of the first visible window whose title matches, once there is one.
window() { timeout 60 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
focus() { xdotool windowfocus --sync "$1"; sleep 0.5; }
# Waits until the command succeeds (20 s at most).
until_true() {
  for ((i = 0; i < 80; ++i)); do if "$@"; then return 0; fi; sleep 0.25; done
  return 1
}
ended() {
  local code=0
  wait "$kestrel" || code=$?
  kestrel=
  [[ $code == "$1" ]] || { cat "$work/out.txt" >&2; fail "the program ended with $code, not $1"; }
}
copies() { compgen -G "$autosave/*.knw" >/dev/null; }
# Waits for the dialog whose title matches $1 (fails with $2 if none comes),
# then presses the keys that follow in it.
answer() {
  local dialog
  dialog=$(window "$1")
  [[ -n $dialog ]] || fail "$2"
  focus "$dialog"
  shift 2
  xdotool key "$@"
}

# 1. An edit: a face painted in the walkmesh view.
start
main=$(window 'sample\.knw.*Kestrel NWN')
[[ -n $main ]] || fail "no window"
focus "$main"
xdotool key alt+v w
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$main")"
# Faces already in the current material do not change: clicks over the
# preview until one does.
for fy in 30 40 50 60 70 35 45 55 65; do
  for fx in 30 45 60 75 90; do
    [[ -e $autosave/$kestrel.knw ]] && break 2
    xdotool mousemove --sync $((X + 200 + (WIDTH - 200) * fx / 100)) $((Y + HEIGHT * fy / 100)) click 1
    sleep 0.4
  done
done
until_true test -s "$autosave/$kestrel.knw" || fail "no recovery copy of the edit"
cp "$autosave/$kestrel.knw" "$work/before-kill.knw"
cmp -s "$work/before-kill.knw" "$work/original.knw" && fail "the edit changed nothing"
grep -qx "$project" "$autosave/$kestrel.path" || fail "the copy does not name its file"
kill -9 "$kestrel"
ended 137

# 2. The next start offers it; Restore, then Save writes it to the original file.
start
answer '^Kestrel NWN$' "no question" Return
main=$(window 'sample\.knw.*Kestrel NWN')
focus "$main"
xdotool key ctrl+s
until_true cmp -s "$project" "$work/before-kill.knw" || fail "the restored project is not the one before the kill"
xdotool key ctrl+q
ended 0
copies && fail "a recovery copy is left after a clean end"

# 3. A copy discarded is deleted.
cp "$work/before-kill.knw" "$autosave/4194000.knw"
echo "$project" >"$autosave/4194000.path"
start
answer '^Kestrel NWN$' "no question" Tab space
main=$(window 'sample\.knw.*Kestrel NWN')
until_true test ! -e "$autosave/4194000.knw" || fail "the discarded copy is still there"
focus "$main"
xdotool key ctrl+q
ended 0

# 4. A damaged copy: one message, then the window as usual.
printf 'V0.2 and no more' >"$autosave/4194000.knw"
start
answer '^Error!$' "no message for the damaged copy" Return
main=$(window 'sample\.knw.*Kestrel NWN')
[[ -n $main ]] || fail "no window after the damaged copy"
copies && fail "the damaged copy is still there"
focus "$main"
xdotool key ctrl+q
ended 0
echo "recovery: ok"
