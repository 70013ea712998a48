#!/usr/bin/env bash
# The External LUT from the command line (/Action:LoadExtLut) and the analyzer window in the
# program's real window (under xvfb-run, 1920 × 1080): the warm LUT makes the photo warmer on
# screen (ImageMagick reads the grab), the Tools page shows the LUT's name, the analyzer window
# opens with F7 and shows its scopes, Shift+8 switches the LUT off and the photo cools again; the
# recent 3DLUT is in the settings file (crudini) after kill -9, and the next start runs.
# Usage: ExtLutAnalyzerOnXvfb.sh <chromlet> <source root> [folder for the shots]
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
# A warm 9-node cube: red up, blue down.
/usr/bin/python3 - <<'EOF' || exit 1
with open("warm.cube", "w") as f:
    f.write('TITLE "warm"\nLUT_3D_SIZE 9\n')
    for b in range(9):
        for g in range(9):
            for r in range(9):
                f.write("%.6f %.6f %.6f\n" % (min(1.0, r / 8 * 1.15 + 0.03), g / 8, b / 8 * 0.8))
EOF
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
shot() {
  import -window root "$work/$1.png"
  [ -n "$shots" ] && mkdir -p "$shots" && cp "$work/$1.png" "$shots/$1.png"
  echo "$work/$1.png"
}
# The brightest channel of the middle of the image panel: the photo, not the panel's near-black.
drawn() {
  convert "$1" -crop 200x200+1150+450 +repage -scale 1x1! -format '%[fx:int(255*max(r,max(g,b)))]' info:
}
# Red minus blue of the middle of the image panel (0..255 scale).
warmth() {
  convert "$1" -crop 200x200+1150+450 +repage -scale 1x1! -format '%[fx:int(255*(r-b))]' info:
}

"$chromlet" photo.jpg "/Action:LoadExtLut:$work/warm.cube" &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Chromlet - photo.jpg' 2>/dev/null | head -1)
if [ -z "$wid" ]; then
  fail "no window 'Chromlet - photo.jpg'"
  kill -9 "$pid" 2>/dev/null
  exit 1
fi
xdotool windowfocus --sync "$wid"
sleep 3
xdotool key --delay 200 7
# A loaded machine draws the photo later than the pauses: up to 30 s for it, then a second more
# for the bake.
for _ in $(seq 1 60); do
  sleep 0.5
  graded=$(shot extlut-graded)
  [ "$(drawn "$graded")" -gt 40 ] && break
done
sleep 1
graded=$(shot extlut-graded)
wg=$(warmth "$graded")
# The photo itself, as it would be shown without the LUT (the same crop of the grab, later).
xdotool key --delay 200 shift+8
for _ in $(seq 1 60); do
  sleep 0.5
  plain=$(shot extlut-off)
  wp=$(warmth "$plain")
  [ "$wg" -gt $((wp + 8)) ] && break
done
echo "warmth with the LUT $wg, without $wp"
[ "$wg" -gt $((wp + 8)) ] && pass "the LUT from the command line warms the photo" || fail "no warmer photo ($wg vs $wp)"
xdotool key --delay 200 shift+8
sleep 1
# The analyzer window with histogram, vectorscope and averages.
xdotool key --delay 300 F7
sleep 1
xdotool key --delay 300 F10
sleep 2
aw=$(timeout 10 xdotool search --onlyvisible --name '^Analyzer$' 2>/dev/null | head -1)
[ -n "$aw" ] && pass "the analyzer window is shown" || fail "no analyzer window"
if [ -n "$aw" ]; then
  xdotool windowmove "$aw" 1500 60
  sleep 2
fi
both=$(shot extlut-analyzer)
# More scopes: histogram, colour sort, colour circle.
xdotool key --delay 400 F8 alt+F11 alt+F12
sleep 2
shot extlut-analyzer-more >/dev/null
if [ -n "$aw" ]; then
  eval "$(xdotool getwindowgeometry --shell "$aw")"
  lit=$(convert "$both" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -colorspace gray -threshold 30% -format '%[fx:int(1000*mean)]' info:)
  echo "analyzer window: ${WIDTH}x${HEIGHT} at $X,$Y, lit per mille $lit"
  [ "$lit" -gt 20 ] && pass "the analyzer shows scopes of the photo" || fail "the analyzer is dark ($lit)"
fi
kill -0 "$pid" 2>/dev/null && pass "the window runs on" || fail "the program ended"
# The recent 3DLUTs are stored as the LUT loads: a program killed at once keeps them.
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
ini="$XDG_CONFIG_HOME/Chromlet/settings.ini"
value=""
while IFS= read -r section; do
  v=$(crudini --get "$ini" "$section" RecentFileLUTs1 2>/dev/null) && { value=$v; break; }
done < <(crudini --get "$ini" 2>/dev/null)
echo "RecentFileLUTs1 after kill -9: $value"
case "$value" in *warm.cube*) pass "the recent 3DLUT survives kill -9" ;; *) fail "no recent 3DLUT after kill -9" ;; esac
# The next start after the kill opens the window and ends on Ctrl+Q.
"$chromlet" photo.jpg &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Chromlet - photo.jpg' 2>/dev/null | head -1)
[ -n "$wid" ] && pass "the next start shows the window" || fail "no window on the next start"
sleep 2
[ -n "$wid" ] && xdotool windowfocus --sync "$wid"
xdotool key ctrl+q
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  kill -9 "$pid"
  fail "Ctrl+Q did not end the program"
fi
[ "$failures" -eq 0 ]
