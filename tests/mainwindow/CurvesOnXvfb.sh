#!/usr/bin/env bash
# White balance and a curve target on a real X screen (run under xvfb-run, 1920 x 1080, no
# window manager): a grey patch under a warm tint, the white-balance picker switched on and
# the patch clicked, then the Grey target tool dragged over the patch on the Curves page; then
# the 3-Way wheels, whose points rest on their centres, and the S/M/H ring slider's three thumbs.
# The clicks aim at the rectangles the window logs with DEBUG; ImageMagick reads the screen.
# Usage: CurvesOnXvfb.sh <chromlet> <source root> [folder for the screen shots]
set -uo pipefail
source "$(dirname "$0")/../support/OnXvfb.sh"
cd "$work" || exit 1
# The patch (150, 128, 100) fills the middle of a darker surround.
convert -size 600x400 "xc:rgb(60,50,40)" -fill "rgb(150,128,100)" -draw "rectangle 150,100 449,299" tint.png || exit 1

centre_of() {
  local r
  read -r -a r <<< "$(rect "$1")"
  [ "${#r[@]}" -eq 4 ] || return 1
  echo "$((r[0] + r[2] / 2)) $((r[1] + r[3] / 2))"
}
# Waits for a log line after line $2.
logged() {
  for _ in $(seq 150); do
    tail -n +"$2" "$log" | grep -aq -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
lines() { wc -l < "$log"; }
# The largest channel difference of the screen pixel at x y.
spread() {
  convert "$work/$1.png" -format "%[fx:int(255*max(max(abs(p{$2,$3}.r-p{$2,$3}.g),abs(p{$2,$3}.g-p{$2,$3}.b)),abs(p{$2,$3}.r-p{$2,$3}.b)))]" info:
}
pixel() { convert "$work/$1.png" -format "%[pixel:p{$2,$3}]" info:; }

"$chromlet" DEBUG tint.png &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Chromlet' 2>/dev/null | head -1)
[ -n "$wid" ] || { fail "the window did not show"; kill -9 "$pid" 2>/dev/null; exit 1; }
xdotool windowsize --sync "$wid" 1400 900 2>/dev/null || xdotool windowsize "$wid" 1400 900
sleep 3
shot curves-start
read -r vx vy <<< "$(centre_of ImageWithZoom1)" || true
[ -n "${vx:-}" ] || { fail "no view rectangle"; kill -9 "$pid"; exit 1; }
before=$(spread curves-start "$vx" "$vy")
[ "$before" -gt 30 ] && pass "the patch starts tinted ($before, $(pixel curves-start "$vx" "$vy"))" ||
  fail "the patch is not tinted at the start ($before)"

# The white-balance picker on, then a click on the patch.
read -r px py <<< "$(centre_of WhiteBalancePickerGlyphSwitch)" || true
if [ -n "${px:-}" ]; then
  xdotool mousemove "$px" "$py" click 1
  sleep 1
  shot curves-picker-on
  n=$(lines)
  xdotool mousemove "$vx" "$vy" click 1
  logged "CHMF.Undo step White balance pick" "$n" && pass "white balance picked" || fail "no white balance step"
  sleep 3
  shot curves-balanced
  after=$(spread curves-balanced "$vx" "$vy")
  [ "$after" -le 6 ] && pass "the patch is neutral after the pick ($after, $(pixel curves-balanced "$vx" "$vy"))" ||
    fail "the patch is still tinted after the pick ($after)"
else
  fail "no white-balance picker rectangle"
fi

# The Curves page (Transform, C/L, Curves), the Grey target, a drag upwards on the patch.
xdotool windowfocus --sync "$wid" key ctrl+Next
sleep 1
xdotool windowfocus --sync "$wid" key ctrl+Next
sleep 2
shot curves-page
read -r gx gy gw <<< "$(rect CurvesTATTypeRadioGroup | awk '{print $1, $2 + $4 / 2, $3}')" || true
if [ -n "${gx:-}" ]; then
  # "Grey" is the group's first of six buttons.
  xdotool mousemove $((gx + gw / 12)) "$gy" click 1
  sleep 1
  n=$(lines)
  xdotool mousemove "$vx" "$vy" mousedown 1
  for k in $(seq 1 8); do
    xdotool mousemove "$vx" $((vy - 5 * k))
    sleep 0.1
  done
  xdotool mouseup 1
  logged "CHMF.Undo step Change RGB curves" "$n" && pass "the Grey target recorded its curve change" ||
    fail "no curve step from the Grey target"
  sleep 3
  shot curves-target
  grep -a "CHMF.Undo step" "$log" | tail -3 | tr -d '\r'
  moved=$(spread curves-target "$vx" "$vy")
  [ "$moved" -le 8 ] && pass "the patch stays neutral under the Grey target ($moved)" ||
    fail "the Grey target tinted the patch ($moved)"
else
  fail "no curve target rectangle"
fi

# The master mode selector steps one mode a click: seven from Normal to 3-Way, then "Rings".
# ImageMagick counts the pixels of a colour in a part of the screen.
count() { convert "$work/$1.png" -crop "$2" +repage -fill black +opaque "$3" -fill white -opaque "$3" \
  -format '%[fx:int(mean*w*h+0.5)]' info:; }
read -r mx my <<< "$(centre_of CurvesMasterModeGlyphSwitch)" || true
read -r rx ry rw <<< "$(rect CurvesMRGBRadioGroup | awk '{print $1, $2 + $4 / 2, $3}')" || true
if [ -n "${mx:-}" ] && [ -n "${rx:-}" ]; then
  for _ in 1 2 3 4 5 6 7; do
    xdotool mousemove "$mx" "$my" click 1
    sleep 0.3
  done
  n=$(lines)
  # In 3-Way the selector shows two buttons over its width: "Rings" is the right half.
  xdotool mousemove $((rx + rw * 3 / 4)) "$ry" click 1
  logged "CHMF.Rect ColorWheelOffset " "$n" || fail "the wheels did not show"
  xdotool mousemove 5 1070
  sleep 1.5
  shot curves-wheels
  read -r wx wy ww wh <<< "$(rect ColorWheelOffset)" || true
  if [ -n "${wh:-}" ]; then
    # The silver marker (11 x 11) about the centre of the wheel picture (the caption band below).
    cx=$((wx + (ww - 1) / 2)) cy=$((wy + (wh - 16) / 2))
    silver=$(count curves-wheels "21x21+$((cx - 10))+$((cy - 10))" "rgb(192,192,192)")
    [ "$silver" -ge 30 ] && pass "the Offset point rests on its wheel's centre ($silver marker pixels)" ||
      fail "no marker at the wheel's centre ($silver pixels)"
  else
    fail "no wheel rectangle"
  fi
  xdotool mousemove "$mx" "$my" click 1
  xdotool mousemove 5 1070
  sleep 1.5
  shot curves-rings
  read -r bx by bw bh <<< "$(rect RingsMultiRangeScrollBar)" || true
  if [ -n "${bh:-}" ]; then
    for c in "rgb(22,77,228)" "rgb(231,170,0)" "rgb(224,64,42)"; do
      k=$(count curves-rings "${bw}x${bh}+${bx}+${by}" "$c")
      [ "$k" -ge 5 ] && pass "the S/M/H rail shows its $c thumb ($k pixels)" || fail "no $c thumb on the rail ($k)"
    done
  else
    fail "no ring slider rectangle"
  fi
else
  fail "no master mode or curve selector rectangle"
fi

kill "$pid" 2>/dev/null
sleep 1
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ "$failures" -eq 0 ] && echo "all passed" || { echo "$failures failed"; exit 1; }
