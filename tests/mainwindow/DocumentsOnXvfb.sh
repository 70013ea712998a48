#!/usr/bin/env bash
# The program's documents on a real X screen (run under xvfb-run -s "-noreset", 1920 × 1080,
# no window manager): a LUT exported from the command line read by ociochecklut and applied by
# ffmpeg; a working and a reference image with the profile in the caption and "=" showing the
# reference; the monitor profile from the root window's _ICC_PROFILE and without one; a broken
# file after a good image.
# Usage: DocumentsOnXvfb.sh <chromlet> <source root> [folder for the screen shots]
set -uo pipefail
chromlet=$(realpath "$1")
root=$(realpath "$2")
shots=${3:-}
setter="$root/tests/mainwindow/set_icc_profile.py"

work=$(mktemp -d)
trap 'rm -rf "$work"; /usr/bin/python3 "$setter" --delete 2>/dev/null' EXIT
export TEMP="$work/temp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=xcb
mkdir -p "$TEMP" "$XDG_CONFIG_HOME"
log="$TEMP/Chromlet_debug.log"
cd "$work" || exit 1
convert "$root/tests/data/components/coffee.png" -quality 95 photo.jpg || exit 1
convert "$root/tests/data/components/coffee.png" -flop -modulate 100,40 -quality 95 ref.jpg || exit 1

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
window() { timeout "${2:-60}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1; }
lines() { [ -f "$log" ] && wc -l <"$log" || echo 0; }
shot() {
  import -window root "$work/$1.png"
  [ -n "$shots" ] && mkdir -p "$shots" && cp "$work/$1.png" "$shots/$1.png"
  echo "$work/$1.png"
}
# Waits up to $2 seconds for process $1; code is its exit code or "running" (then killed).
finish() {
  local pid=$1 limit=$(($2 * 10))
  for _ in $(seq 1 "$limit"); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    code=running
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
    return
  fi
  wait "$pid"
  code=$?
}
# The mean of a box of a picture as "r g b" (0..255).
mean() { convert "$1" -crop "$2" +repage -scale 1x1! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }

# ---- 1. A LUT from the command line, read by OpenColorIO and applied by ffmpeg ----
# The comparison runs on a PNG: JPEG decoders differ among themselves (FreeImage's from
# ImageMagick's and ffmpeg's by up to 14 levels at edges), which says nothing about the LUT.
convert photo.jpg photo.png
timeout 120 "$chromlet" "$work/photo.png" /LutSize:33 "/Action:ExportLut:$work/out.cube" "/Save:$work/ours.tif" /Quit
code=$?
[ "$code" = 0 ] && pass "/Action:ExportLut with /Quit exits 0" || fail "/Action:ExportLut exit $code"
if [ -f out.cube ]; then
  grep -q '^LUT_3D_SIZE 33' out.cube && pass "out.cube is 33 points" || fail "out.cube: $(grep LUT_3D_SIZE out.cube)"
  ociochecklut out.cube >ocio.txt 2>&1 && pass "ociochecklut reads out.cube" || fail "ociochecklut: $(tail -2 ocio.txt)"
  if ffmpeg -v error -y -i photo.png -vf "format=rgb48le,lut3d=file=out.cube,format=rgb24" ffmpeg.png && [ -f ours.tif ]; then
    worst=$(convert ffmpeg.png ours.tif -compose difference -composite -format '%[fx:int(255*maxima+0.5)]' info:)
    [ "$worst" -le 1 ] && pass "ffmpeg's lut3d of out.cube matches our render (worst $worst level)" ||
      fail "ffmpeg's lut3d differs from our render by $worst levels"
  else
    fail "ffmpeg or /Save: gave no image"
  fi
  timeout 120 "$chromlet" "$work/photo.jpg" "/Save:$work/ours-jpg.tif" /Quit
  echo "info: decoders of photo.jpg, ours against ImageMagick's: worst" \
    "$(convert photo.jpg ours-jpg.tif -compose difference -composite -format '%[fx:int(255*maxima+0.5)] levels, mean %[fx:255*mean]' info:)"
else
  fail "no out.cube"
fi

# ---- 2. Working and reference image, the caption, "=" ----
/usr/bin/python3 "$setter" --delete
from=$(($(lines) + 1))
"$chromlet" DEBUG photo.jpg ref.jpg &
pid=$!
wid=$(window '^Chromlet - photo.jpg')
if [ -z "$wid" ]; then
  fail "no window for photo.jpg"
else
  name=$(xdotool getwindowname "$wid")
  [ "$name" = "Chromlet - photo.jpg (sRGB)" ] && pass "caption '$name'" || fail "caption '$name'"
  xdotool windowfocus --sync "$wid"
  sleep 2
  working=$(shot working)
  xdotool key equal
  sleep 1.5
  reference=$(shot reference)
  # The reference is the photo mirrored and paler: its left part differs from the working one's.
  w=$(mean "$working" 200x200+700+300)
  r=$(mean "$reference" 200x200+700+300)
  [ "$w" != "$r" ] && pass "'=' shows the reference ($w then $r)" || fail "'=' changed nothing ($w)"
  tail -n +"$from" "$log" | grep -c "\] Automatic profile loading failed" | grep -qx 1 &&
    pass "without _ICC_PROFILE: sRGB and the failure text once" || fail "the failure text not once"
  tail -n +"$from" "$log" | grep -q "Monitor profile: <none>" && pass "monitor profile <none> (sRGB)" ||
    fail "no sRGB monitor profile in the log"
  xdotool windowfocus --sync "$wid" key ctrl+q
fi
finish "$pid" 30
[ "$code" = 0 ] && pass "Ctrl+Q exits 0" || fail "exit $code"

# ---- 3. The monitor profile from the root window ----
/usr/bin/python3 "$setter" /usr/share/color/icc/colord/AdobeRGB1998.icc
xprop -root _ICC_PROFILE | grep -q '_ICC_PROFILE(CARDINAL)' && pass "xprop sees _ICC_PROFILE" || fail "xprop: no _ICC_PROFILE"
from=$(($(lines) + 1))
"$chromlet" DEBUG photo.jpg &
pid=$!
wid=$(window '^Chromlet - photo.jpg')
if [ -z "$wid" ]; then
  fail "no window with the monitor profile set"
else
  xdotool windowfocus --sync "$wid"
  sleep 2
  tail -n +"$from" "$log" | grep -q "Monitor profile: Compatible with Adobe RGB (1998)" && pass "the monitor profile is the root window's" ||
    fail "monitor profile: $(tail -n +"$from" "$log" | grep 'Monitor profile' | tail -1)"
  tail -n +"$from" "$log" | grep -q "Automatic profile loading failed" && fail "the failure text with a profile set" ||
    pass "no failure text with a profile set"
  # File > Color Management shows the profile in use.
  xdotool mousemove 15 8 click 1
  sleep 0.7
  xdotool key Up Up Right
  sleep 0.7
  shot monitor-menu >/dev/null
  xdotool key Escape Escape Escape
  sleep 0.5
  xdotool windowfocus --sync "$wid" key ctrl+q
fi
finish "$pid" 30
[ "$code" = 0 ] && pass "Ctrl+Q exits 0 (profile set)" || fail "exit $code (profile set)"
/usr/bin/python3 "$setter" --delete

# ---- 4. A broken file after a good image ----
head -c 400 photo.jpg >truncated.jpg
from=$(($(lines) + 1))
"$chromlet" DEBUG photo.jpg truncated.jpg &
pid=$!
box=$(window '^Message$')
if [ -z "$box" ]; then
  fail "no box for truncated.jpg"
else
  sleep 0.5
  shot broken-box >/dev/null
  tail -n +"$from" "$log" | grep -q "No image loaded from truncated.jpg" && pass "the box's text is in the debug log" ||
    fail "no 'No image loaded from' in the debug log"
  xdotool windowfocus --sync "$box" key Return
fi
wid=$(window '^Chromlet - photo.jpg')
if [ -n "$wid" ]; then
  pass "the window runs on with photo.jpg"
  sleep 1.5
  shot after-broken >/dev/null
  xdotool windowfocus --sync "$wid" key ctrl+q
else
  fail "no window after the broken file"
fi
finish "$pid" 30
[ "$code" = 0 ] && pass "Ctrl+Q exits 0 after the broken file" || fail "exit $code after the broken file"

echo "$failures failure(s)"
[ "$failures" = 0 ]
