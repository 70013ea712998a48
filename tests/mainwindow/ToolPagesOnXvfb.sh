#!/usr/bin/env bash
# The Channels, Volume, 2D curves and Mask pages on a real X screen (run under xvfb-run,
# 1920 x 1080, no window manager): Ctrl+PageDown steps from the Transform page through every
# page, each is shot for a look.
# Usage: ToolPagesOnXvfb.sh <chromlet> <source root> [folder for the screen shots]
set -uo pipefail
source "$(dirname "$0")/../support/OnXvfb.sh"
cd "$work" || exit 1
convert -size 1200x800 gradient:'#c04020-#2050b0' photo.png || exit 1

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
xdotool windowsize --sync "$wid" 1600 1000 2>/dev/null || xdotool windowsize "$wid" 1600 1000
sleep 2
# From the Transform page (2): C/L, Curves, 2D curves, Mask, Channels, Volume.
for page in cl curves curves2d mask channels volume; do
  xdotool windowfocus --sync "$wid" key ctrl+Next
  sleep 1
  shot "toolpages-$page"
  [ -s "$work/toolpages-$page.png" ] && pass "$page shot" || fail "$page shot"
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ "$failures" -eq 0 ] && echo "all passed" || { echo "$failures failed"; exit 1; }
