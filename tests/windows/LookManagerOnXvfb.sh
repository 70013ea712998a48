#!/usr/bin/env bash
# The Look Manager of the program on a real X screen (run under xvfb-run, 1920 × 1080, no
# window manager): F3 opens it over a home folder of .cube files made by Python, the grid of a
# 1000-pixel box (3 columns of 325), a click into a folder, Backspace back out (the folder
# left is selected, its bevel white), Ctrl+numeric "+" (larger thumbnails), grabs before and
# after, and the separate image window from F4 and its close button.
# Usage: LookManagerOnXvfb.sh <chromlet> <source root> [folder for the screen shots]
set -uo pipefail
chromlet=$(realpath "$1")
root=$(realpath "$2")
shots=${3:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TEMP="$work/temp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=xcb
mkdir -p "$TEMP" "$XDG_CONFIG_HOME" "$work/app/Presets/Warm"
# The home folder is "Presets" beside the program.
cp "$chromlet" "$work/app/chromlet"
cd "$work" || exit 1
convert "$root/tests/data/components/coffee.png" -resize 400x300! -quality 95 photo.jpg || exit 1
/usr/bin/python3 - "$work/app/Presets" <<'PY'
import os, sys
n = 9
def cube(path, k):
    with open(path, "w") as f:
        f.write("LUT_3D_SIZE %d\n" % n)
        for b in range(n):
            for g in range(n):
                for r in range(n):
                    x = (r / (n - 1), g / (n - 1), b / (n - 1))
                    f.write("%.6f %.6f %.6f\n" % tuple(x[(c + k) % 3] ** (1 + 0.2 * k) for c in range(3)))
for k in range(4):
    cube(os.path.join(sys.argv[1], "look %d.cube" % k), k)
    cube(os.path.join(sys.argv[1], "Warm", "warm %d.cube" % k), k + 1)
PY

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
window() { timeout "${2:-60}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1; }
grab() {
  import -window "$1" "$2" 2>/dev/null
  [ -n "$shots" ] && cp "$2" "$shots/"
}
# The mean brightness (0..255) of a rectangle of a grab.
mean() { convert "$1" -crop "$2" +repage -scale 1x1! -format '%[fx:int(255*(r+g+b)/3)]' info:; }
# The colour of one pixel, as "r,g,b".
pixel() { convert "$1" -crop "1x1+$2+$3" +repage -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:; }

"$work/app/chromlet" photo.jpg &
pid=$!
main=$(window '^Chromlet - photo.jpg [(]sRGB[)]$')
if [ -z "$main" ]; then
  fail "no main window"
  kill -9 $pid
  exit 1
fi
xdotool windowfocus --sync "$main"
sleep 2
xdotool key F3
look=$(window '^Look Manager$' 20)
if [ -z "$look" ]; then
  fail "F3 shows no Look Manager"
else
  xdotool windowsize --sync "$look" 1000 700
  xdotool windowmove --sync "$look" 100 100
  sleep 2.5  # five thumbnails at one per 100 ms tick, and the resize's re-layout
  grab "$look" "$work/look-before.png"
  size=$(identify -format '%w %h' "$work/look-before.png")
  [ "$size" = "1000 700" ] && pass "window 1000 × 700" || fail "window $size"
  # Row 1: the Warm folder at cell 0, "look 0" at cell 1 (left 325 + 12), "look 1" at cell 2.
  # The panel is 34 high; a thumbnail is 300 × 243 at (cell × 325 + 12, 34).
  folder=$(mean "$work/look-before.png" 300x225+13+35)
  thumb1=$(mean "$work/look-before.png" 298x223+338+36)
  thumb2=$(mean "$work/look-before.png" 298x223+663+36)
  gap=$(mean "$work/look-before.png" 10x200+315+60)
  [ "$thumb1" -gt 40 ] && [ "$thumb2" -gt 40 ] && pass "thumbnails drawn in cells 1 and 2 ($thumb1, $thumb2)" ||
    fail "thumbnails $thumb1 $thumb2"
  [ "$gap" -le 15 ] && pass "the gap between cells is the dark background ($gap)" || fail "gap $gap"
  # 300 × 225 pictures: the caption strip starts 225 pixels below the picture's top.
  below=$(mean "$work/look-before.png" 280x4+348+262)
  [ "$below" -le 30 ] && pass "picture 225 high, caption below ($below)" || fail "below the picture $below"

  # Into the folder by a click, out by Backspace: Warm is selected (white bevel).
  xdotool mousemove --sync 260 250 click 1
  sleep 1.5
  grab "$look" "$work/look-warm.png"
  xdotool windowfocus --sync "$look" key BackSpace
  sleep 1.5
  grab "$look" "$work/look-back.png"
  bevel=$(pixel "$work/look-back.png" 12 150)
  [ "$bevel" = "255,255,255" ] && pass "the folder left is selected after Backspace" || fail "bevel $bevel after Backspace"
  warm=$(mean "$work/look-warm.png" 298x223+13+36)
  [ "$warm" -gt 40 ] && pass "the Warm folder's looks drawn ($warm)" || fail "inside Warm $warm"
  xdotool key Right Up
  sleep 0.3
  xdotool key ctrl+KP_Add
  sleep 2.5
  grab "$look" "$work/look-after.png"
  # 330-pixel thumbnails: (1000 - 24) div 335 = 2 columns of 330 + (1000 - 660 - 24) div 2 = 488.
  second=$(mean "$work/look-after.png" 300x200+500+50)
  [ "$second" -gt 40 ] && pass "Ctrl+numeric + gives two columns of larger thumbnails ($second)" ||
    fail "after zoom $second"
  # The second column starts at 488 + (488 - 330) div 2 = 567: dark between the two.
  between=$(mean "$work/look-after.png" 140x200+415+60)
  [ "$between" -le 20 ] && pass "dark between the two columns ($between)" || fail "between the columns $between"
  xdotool windowfocus --sync "$main" key F3
  sleep 0.5
  [ -z "$(xdotool search --onlyvisible --name '^Look Manager$' 2>/dev/null)" ] && pass "F3 hides it again" ||
    fail "F3 did not hide the Look Manager"
fi

# F4: the image panel moves into its own window; its close button brings it back.
xdotool windowfocus --sync "$main" key F4
image=$(window '^Chromlet image window$' 20)
if [ -z "$image" ]; then
  fail "F4 shows no image window"
else
  # The window's first pass may take a while on a slow (sanitizer) build.
  for _ in $(seq 1 15); do
    sleep 1
    grab "$image" "$work/image-window.png"
    photo=$(mean "$work/image-window.png" 200x200+300+200)
    [ "$photo" -gt 20 ] && break
  done
  [ "$photo" -gt 20 ] && pass "the photo in the image window ($photo)" || fail "image window $photo"
  # As its close button does.
  /usr/bin/python3 "$root/tests/windows/close_window.py" "$image"
  # The sanitizer build can take several seconds to hand the panel back.
  for _ in $(seq 1 150); do
    [ -z "$(xdotool search --onlyvisible --name '^Chromlet image window$' 2>/dev/null)" ] && break
    sleep 0.1
  done
  [ -z "$(xdotool search --onlyvisible --name '^Chromlet image window$' 2>/dev/null)" ] && pass "closed" ||
    fail "image window still shown"
  grab "$main" "$work/main-back.png"
  # The photo is back right of the tools panel.
  back=$(mean "$work/main-back.png" 300x300+900+300)
  [ "$back" -gt 40 ] && pass "the image panel is back in the main window ($back)" || fail "main window after close $back"
fi
xdotool windowfocus --sync "$main" key ctrl+q
# The looks loaded changed the grade: the close asks "Save 3DLUT before closing Chromlet?"; No,
# pressed on the question once it is there (a slow build shows it late).
for _ in $(seq 1 150); do
  box=$(xdotool search --name '^Confirmation$' 2>/dev/null | head -1)
  [ -n "$box" ] && { xdotool windowfocus --sync "$box" key alt+n; break; }
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
for _ in $(seq 1 150); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && { fail "still running after Ctrl+Q"; kill -9 $pid; }
wait $pid 2>/dev/null
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
