#!/usr/bin/env bash
# The key preview in the program's real window (under xvfb-run, 1920 × 1080): page keys,
# Shift+1 … Shift+7, "/", Space held and let go, the developer counter; F6 on the Transform page
# turns the A/B grid's colour plane on and off (the screen changes, then comes back); the window
# runs on and still shows the photo. Usage: KeysOnXvfb.sh <chromlet> <source root> [folder for the shots]
set -uo pipefail
chromlet=$(realpath "$1")
root=$(realpath "$2")
shots=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TEMP="$work/temp" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb
mkdir -p "$TEMP" "$XDG_CONFIG_HOME"
cd "$work" || exit 1
convert "$root/tests/data/components/coffee.png" -quality 95 photo.jpg || exit 1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
shot() {
  import -window root "$work/$1.png"
  [ -n "$shots" ] && mkdir -p "$shots" && cp "$work/$1.png" "$shots/$1.png"
  echo "$work/$1.png"
}
# The middle of the image panel: the photo's colours, not the panel's near-black.
photo_shown() {
  local v
  v=$(convert "$1" -crop 200x200+1100+450 +repage -scale 1x1! -format '%[fx:int(255*max(r,max(g,b)))]' info:)
  [ "$v" -gt 40 ]
}

"$chromlet" DEBUG photo.jpg &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Chromlet - photo.jpg [(]sRGB[)]$' 2>/dev/null | head -1)
if [ -z "$wid" ]; then
  fail "no window 'Chromlet - photo.jpg'"
  kill -9 "$pid" 2>/dev/null
  exit 1
fi
xdotool windowfocus --sync "$wid"
# A loaded machine draws the photo later than the window shows: up to 30 s.
for _ in $(seq 1 60); do
  sleep 0.5
  before=$(shot keys-before)
  photo_shown "$before" && break
done
photo_shown "$before" && pass "the photo before the keys" || fail "no photo before the keys"
xdotool key --delay 120 shift+1 shift+2 shift+3 shift+4 shift+5 shift+6 shift+7 slash 3 1
xdotool key --delay 120 ctrl+shift+w ctrl+shift+h
xdotool keydown space
sleep 0.5
held=$(shot keys-space-held)
xdotool keyup space
sleep 0.5
after=$(shot keys-after)
kill -0 "$pid" 2>/dev/null && pass "the window runs on after the keys" || fail "the program ended on the keys"
photo_shown "$after" && pass "the photo after the keys" || fail "no photo after the keys"
photo_shown "$held" && pass "the photo while Space is held" || fail "no photo while Space is held"
# F6 ("Color plane") on the Transform page: ImageMagick counts the pixels that changed.
xdotool key 3
sleep 1.5
grey=$(shot keys-plane-off)
xdotool key F6
sleep 1.5
plane=$(shot keys-plane-on)
xdotool key F6
sleep 1.5
back=$(shot keys-plane-back)
changed=$(compare -metric AE "$grey" "$plane" null: 2>&1 | awk '{print int($1)}')
restored=$(compare -metric AE "$grey" "$back" null: 2>&1 | awk '{print int($1)}')
[ "${changed:-0}" -gt 20000 ] && pass "F6 shows the colour plane ($changed pixels changed)" ||
  fail "F6 changed ${changed:-no} pixels"
[ "${restored:-1}" -lt 2000 ] && pass "a second F6 takes it away again ($restored pixels differ)" ||
  fail "after a second F6 ${restored:-?} pixels differ"
xdotool key ctrl+q
# Shift+1..7 switched steps, so the grade changed: "Save 3DLUT before closing Chromlet?" — No.
for _ in $(seq 1 40); do
  box=$(xdotool search --name '^Confirmation$' 2>/dev/null | head -1)
  [ -n "$box" ] && { xdotool windowfocus --sync "$box" key alt+n; break; }
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  kill -9 "$pid"
  fail "Ctrl+Q did not end the program"
else
  pass "Ctrl+Q ends the program"
fi
[ "$failures" -eq 0 ]
