#!/usr/bin/env bash
# The colour chart tool in the program's real window (under xvfb-run, 1920 × 1080): a chart
# photo made by ImageMagick (24 patches on a grey card, warped, noised, JPEG), opened with
# /CHART:0 /CHARTMATCHMODE:6; xdotool Shift-clicks the grid reset (the chart located through
# Patchgrid) and clicks Match, aiming at the rectangles the window writes to its debug log.
# Usage: ChartOnXvfb.sh <chromlet> <source root> [folder for the shots]
set -uo pipefail
source "$(dirname "$0")/../support/OnXvfb.sh"
cd "$work" || exit 1
click_centre() {
  local r
  read -r -a r <<< "$(rect "$1")"
  [ "${#r[@]}" -eq 4 ] || return 1
  xdotool mousemove $((r[0] + r[2] / 2)) $((r[1] + r[3] / 2))
}
# The last AvgDE76 the panel showed, times 100.
avg_de() { grep -a "CHMF.Chart AvgDE76: " "$log" | tail -1 | sed 's/.*AvgDE76: \([0-9.]*\).*/\1/' | awk '{printf "%d", $1 * 100}'; }

colours="115,82,68 194,150,130 98,122,157 87,108,67 133,128,177 103,189,170 214,126,44 80,91,166
193,90,99 94,60,108 157,188,64 224,163,46 56,61,150 70,148,73 175,54,60 231,199,31 187,86,149 8,133,161
243,243,242 200,200,200 160,160,160 122,122,121 85,85,85 52,52,52"
draw=()
k=0
for c in $colours; do
  x=$((50 + (k % 6) * 125)); y=$((50 + (k / 6) * 125))
  draw+=(-fill "rgb($c)" -draw "rectangle $x,$y $((x + 99)),$((y + 99))")
  k=$((k + 1))
done
convert -size 775x525 "xc:rgb(30,30,30)" "${draw[@]}" flat.png || exit 1
convert flat.png -background 'rgb(118,118,118)' -virtual-pixel background -extent 2048x1365 \
  -distort Perspective '0,0 450,273 775,0 1597,328 775,525 1556,1119 0,525 410,1065' \
  -seed 3 -attenuate 0.6 +noise Gaussian -quality 85 chart.jpg || exit 1

"$chromlet" DEBUG chart.jpg /CHART:0 /CHARTMATCHMODE:6 &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Chromlet - chart.jpg' 2>/dev/null | head -1)
if [ -z "$wid" ]; then
  fail "no window 'Chromlet - chart.jpg'"
  kill -9 "$pid" 2>/dev/null
  exit 1
fi
sleep 3
shot chart-placed
placed=$(avg_de)
click_centre ColorCheckerGridEditResetGlyphSwitch && xdotool keydown shift click 1 keyup shift || fail "no reset rectangle"
sleep 3
shot chart-located
located=$(avg_de)
[ -n "$located" ] && [ "$located" -lt 600 ] && pass "located: AvgDE76 $located/100 (placed $placed/100)" ||
  fail "the Shift-click did not locate the chart (AvgDE76 $located/100)"
click_centre ColorCheckerMatchGlyphSwitch && xdotool click 1 || fail "no Match rectangle"
for _ in $(seq 1 100); do grep -aq "CHMF.Undo step Match Color Chart with method 3DLUT" "$log" && break; sleep 0.1; done
sleep 2
shot chart-matched
matched=$(avg_de)
grep -aq "CHMF.Undo step Match Color Chart with method 3DLUT" "$log" && pass "Match recorded its undo step" ||
  fail "no undo step for Match"
[ -n "$matched" ] && [ "$matched" -lt "$located" ] && pass "matched: AvgDE76 $matched/100" ||
  fail "Match did not lower AvgDE76 ($located -> $matched)"
kill -0 "$pid" 2>/dev/null && pass "the window runs on" || fail "the program ended"
kill "$pid" 2>/dev/null
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -9 "$pid" 2>/dev/null
echo "failures: $failures"
[ "$failures" -eq 0 ]
