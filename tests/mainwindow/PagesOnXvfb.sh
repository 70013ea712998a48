#!/usr/bin/env bash
# The tool pages on a real X screen (run under xvfb-run, 1920 x 1080, no window manager): at
# three window sizes the Transform page is shot with Double off and on (stacked or side by side
# by the page's shape); the keys step the pages and toggle one, a Ctrl-click resets and turns a
# page off, the Saturation slider and an A/B dot are dragged where the window's debug log says
# they are, and the history names the slider's step.
# Usage: PagesOnXvfb.sh <chromlet> <source root> [folder for the screen shots]
set -uo pipefail
source "$(dirname "$0")/../support/OnXvfb.sh"
root=$(realpath "$2")
cd "$work" || exit 1
convert -size 1200x800 gradient:'#c04020-#2050b0' photo.png || exit 1

# The newest rectangle of a control from the debug log: x y w h.
rect() { grep "CHMF.Rect $1 " "$log" | tail -1 | awk '{print $(NF-3), $(NF-2), $(NF-1), $NF}'; }
centre() { rect "$1" | awk '{printf "%d %d", $1 + $3 / 2, $2 + $4 / 2}'; }
# Waits up to 10 s for a line in the debug log matching the pattern, counted from line $2 on.
logged() {
  for _ in $(seq 100); do
    tail -n +"$2" "$log" | grep -q -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
lines() { wc -l < "$log"; }

"$chromlet" DEBUG photo.png &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Chromlet' 2>/dev/null | head -1)
[ -n "$wid" ] || { fail "the window did not show"; kill "$pid"; exit 1; }
sleep 2

size=0
for geometry in "1400 900" "1900 640" "1100 1040"; do
  size=$((size + 1))
  read -r w h <<<"$geometry"
  xdotool windowsize --sync "$wid" "$w" "$h" 2>/dev/null || xdotool windowsize "$wid" "$w" "$h"
  sleep 1.5
  shot "pages-${size}-double-off"
  from=$(lines)
  read -r x y <<<"$(centre DoubleCheckBox)"
  xdotool mousemove "$x" "$y" click 1
  logged "CHMF.Undo step Switch Double Grid On" "$from" && pass "$w x $h: Double on" || fail "$w x $h: Double on"
  sleep 1
  shot "pages-${size}-double-on"
  from=$(lines)
  xdotool mousemove "$x" "$y" click 1
  logged "CHMF.Undo step Switch Double Grid Off" "$from" && pass "$w x $h: Double off" || fail "$w x $h: Double off"
  sleep 0.5
done

# Keys: next and previous page, the current page on and off.
from=$(lines)
xdotool windowfocus --sync "$wid" key ctrl+Next
sleep 0.5
shot "pages-next"
xdotool key ctrl+Prior
sleep 0.5
xdotool key ctrl+backslash
logged "CHMF.Undo step Turn on A/B tab" "$from" && pass "Ctrl+\\ turns the A/B page on" || fail "Ctrl+\\"
# A Ctrl-click on the A/B switch resets the page and leaves it off.
from=$(lines)
read -r x y <<<"$(centre PageSwitch2)"
xdotool mousemove "$x" "$y" keydown ctrl click 1 keyup ctrl
logged "CHMF.Undo step Reset A/B grid" "$from" && pass "Ctrl-click resets the A/B page" || fail "Ctrl-click reset"
logged "CHMF.Undo step Turn off A/B tab" "$from" && pass "Ctrl-click leaves it off" || fail "Ctrl-click off"

# The Saturation slider dragged to the right.
from=$(lines)
read -r x y <<<"$(centre TransformSaturationKnobThumb)"
xdotool mousemove "$x" "$y" mousedown 1
for step in 5 10 15 20 25; do xdotool mousemove $((x + step)) "$y"; sleep 0.05; done
xdotool mouseup 1
logged "CHMF.Undo step Change Saturation to 1[0-9][0-9]" "$from" && pass "the slider names its step" || fail "slider drag"
shot "pages-saturation"

# An A/B dot dragged.
from=$(lines)
read -r x y <<<"$(centre ABDot3_5)"
xdotool mousemove "$x" "$y" mousedown 1
for step in 4 8 12 16 20; do xdotool mousemove $((x + step)) $((y - step)); sleep 0.05; done
xdotool mouseup 1
logged "CHMF.Undo step A/B Grid: move point 3,5" "$from" && pass "the dot names its step" || fail "dot drag"
sleep 1
shot "pages-dot"

# The strip beside the balance slider follows the picker: light at the top, dark at the bottom,
# red over the picture's red top and blue over its blue bottom (the picture fits the view's
# width: its middle fifth is inside it at every size here).
pixel() { convert "$work/$1.png" -crop "1x1+$2+$3" -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }
read -r sx sy sw sh <<<"$(rect ABGradientImage | tr -d '\r')"
read -r vx vy vw vh <<<"$(rect ImageWithZoom1 | tr -d '\r')"
if [ -n "${sx:-}" ] && [ -n "${vx:-}" ]; then
  for spot in red blue; do
    [ "$spot" = red ] && py=$((vy + vh * 4 / 10)) || py=$((vy + vh * 6 / 10))
    xdotool mousemove $((vx + vw / 2)) "$py"
    sleep 0.3
    xdotool mousemove $((vx + vw / 2 + 3)) "$py"
    sleep 1
    shot "pages-strip-$spot"
    read -r tr tg tb <<<"$(pixel "pages-strip-$spot" $((sx + 5)) $((sy + 2)))"
    read -r br bg bb <<<"$(pixel "pages-strip-$spot" $((sx + 5)) $((sy + sh - 3)))"
    read -r mr mg mb <<<"$(pixel "pages-strip-$spot" $((sx + 5)) $((sy + sh * 3 / 10)))"
    [ $((tr + tg + tb)) -gt $((br + bg + bb + 200)) ] && pass "strip over $spot: light to dark" ||
      fail "strip over $spot: top $tr $tg $tb, bottom $br $bg $bb"
    if [ "$spot" = red ]; then
      [ "$mr" -gt "$mb" ] && pass "strip over red is red" || fail "strip over red: $mr $mg $mb"
    else
      [ "$mb" -gt "$mr" ] && pass "strip over blue is blue" || fail "strip over blue: $mr $mg $mb"
    fi
  done
else
  fail "the strip's or the view's rectangle is not logged"
fi

# The history window lists the slider's step.
xdotool windowfocus --sync "$wid" key ctrl+h
sleep 1.5
shot "pages-history"
xdotool key ctrl+h

xdotool windowfocus --sync "$wid" key ctrl+q
# The grade was edited: the exit question, answered No.
box=$(timeout 10 xdotool search --sync --onlyvisible --name '^Confirmation$' 2>/dev/null | head -1)
[ -n "$box" ] && xdotool windowfocus --sync "$box" key n
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; fail "the program did not quit"; }
grep -q "Exception" "$log" && fail "exceptions in the log: $(grep Exception "$log" | head -3)"
[ "$failures" -eq 0 ] && echo "all passed" || echo "$failures failed"
exit "$failures"
