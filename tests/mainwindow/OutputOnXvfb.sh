#!/usr/bin/env bash
# The outputs of the real window on a real X screen (run under xvfb-run -s "-noreset",
# 1920 × 1080, no window manager), each read by another program, a graded preset opened through
# "Load preset..." first:
#  1. Ctrl+C puts the picture, halved to at most 2.4 MP, on the clipboard (xclip, identify);
#  2. Ctrl+E with a .cube: ociochecklut reads it;
#  3. Ctrl+S over the TIFF keeps a byte-equal backup, and the saved image is ffmpeg's 16-bit
#     lut3d of that .cube within one level on average;
#  4. Ctrl+E with an .icc and a .dcp name through their option dialogs: transicc and exiftool
#     read them (the DCP dialog's white-balance reset changes the grade, so it comes last);
#  5. /FASTCDNGLUT: with Ctrl+P ("Apply"'s command) writes the linked .cube (ociochecklut);
#  6. /SaveTo: makes Ctrl+E write that file without a dialog (ociochecklut).
# Usage: OutputOnXvfb.sh <chromlet> <source root> [folder for the screen shots]
set -uo pipefail
source "$(dirname "$0")/../support/OnXvfb.sh"
root=$(realpath "$2")

cd "$work" || exit 1
convert "$root/tests/data/components/coffee.png" -resize '2400x1600!' -depth 8 photo.png || exit 1
convert photo.png -compress none shot.tif || exit 1
cp shot.tif shot-original.tif
cp "$root/tests/data/mainwindow/graded.chp" graded.chp
dcp="/usr/share/rawtherapee/dcpprofiles/Nikon D200.dcp"
# The DCP dialog's base profile, as the preferences keep it.
printf '[Software\\Chromlet]\nDCPBaseProfile="%s"\n' "$dcp" >"$XDG_CONFIG_HOME/Chromlet/settings.ini"

window() { timeout "${2:-60}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1; }
shot() {
  import -window root "$work/$1.png"
  [ -n "$shots" ] && mkdir -p "$shots" && cp "$work/$1.png" "$shots/$1.png"
  echo "$work/$1.png"
}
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
# The worst channel difference of two pictures in 8-bit levels.
worst() { convert "$1" "$2" -compose difference -composite -format '%[fx:int(255*maxima+0.5)]' info:; }
# ociochecklut's answer for one colour as "r g b".
probe() { ociochecklut "$1" 0.5 0.25 0.1 2>&1 | awk '/^[ ]*-?[0-9.]+[ ]+-?[0-9.]+[ ]+-?[0-9.]+[ ]*$/ { print $1, $2, $3 }' | tail -1; }
# Saves the LUT through Ctrl+E: the typed name in the save dialog, then Return in the option
# dialog whose caption is $2.
save_lut() {
  xdotool windowfocus --sync "$wid" key --delay 100 ctrl+e
  sleep 1.5  # the last save's dialog is gone before this one is looked for
  if [ -z "$(window '^Save File to' 60)" ]; then
    fail "no save dialog for $1"
    return
  fi
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 15 "$work/$1"
  xdotool key Return
  local options
  if [ -z "$2" ]; then
    for _ in $(seq 1 100); do
      [ -s "$work/$1" ] && break
      sleep 0.2
    done
    return
  fi
  options=$(window "^$2" 60)
  if [ -z "$options" ]; then
    fail "no '$2' dialog"
    return
  fi
  sleep 0.5
  shot "options-${1%%.*}" >/dev/null
  xdotool windowfocus --sync "$options" key Return
  for _ in $(seq 1 100); do
    [ -s "$work/$1" ] && break
    sleep 0.2
  done
}

# Ctrl+Q; the close's question, when it comes, gets the key $1.
close_window() {
  xdotool windowfocus --sync "$wid" key ctrl+q
  local box
  box=$(window '^Confirmation$' 4)
  [ -n "$box" ] && xdotool windowfocus --sync "$box" key "$1"
}

# Opens the graded preset through "Load preset..." (Ctrl+Alt+O): the dialog takes the typed path.
open_preset() {
  xdotool windowfocus --sync "$wid" key --delay 100 ctrl+alt+o
  if [ -z "$(window '^Select File$' 20)" ]; then
    fail "no open dialog for the preset"
    return 1
  fi
  sleep 0.5
  xdotool type --delay 15 "$work/graded.chp"
  xdotool key Return
  sleep 2.5
}

# ---- 1 to 3. The window: clipboard, the save dialog's .cube, ICC and DCP, save over ----
"$chromlet" DEBUG "$work/shot.tif" &
pid=$!
wid=$(window '^Chromlet - shot.tif')
if [ -z "$wid" ]; then
  fail "no window for shot.tif"
else
  xdotool windowfocus --sync "$wid"
  sleep 2
  open_preset
  shot window >/dev/null
  xdotool windowfocus --sync "$wid" key ctrl+c
  sleep 2
  xclip -selection clipboard -t image/png -o >clip.png 2>xclip.txt
  size=$(identify -format '%wx%h' clip.png 2>/dev/null)
  [ "$size" = "1200x800" ] && pass "the clipboard holds the picture halved to $size" || fail "clipboard: '$size' $(head -2 xclip.txt)"

  save_lut look.cube ""
  answer=$(probe look.cube)
  if [ -n "$answer" ] && [ "$answer" != "0.5 0.25 0.1" ]; then
    pass "ociochecklut reads the graded look.cube (0.5 0.25 0.1 -> $answer)"
  else
    fail "ociochecklut look.cube: '$answer'"
  fi

  # Save over: the question answered Yes, the backup equal to the original.
  xdotool windowfocus --sync "$wid" key ctrl+s
  box=$(window '^Confirm$' 20)
  shot save-question >/dev/null
  if [ -n "$box" ]; then
    xdotool windowfocus --sync "$box" key Return
  else
    fail "no save-over question"
  fi
  for _ in $(seq 1 50); do
    [ -f shot.bak.tif ] && ! cmp -s shot.tif shot-original.tif && break
    sleep 0.2
  done
  cmp -s shot.bak.tif shot-original.tif && pass "shot.bak.tif equals the original" || fail "no equal backup"
  ffmpeg -v error -y -i shot-original.tif -vf "format=rgb48le,lut3d=file=look.cube:interp=tetrahedral,format=rgb24" ffmpeg.png
  # A steep grade near the clipped reds: single pixels differ more than the mean (the worst is
  # printed); the mean must stay within one level.
  w=$(worst shot.tif ffmpeg.png)
  m=$(convert shot.tif ffmpeg.png -compose difference -composite -format '%[fx:255*mean]' info:)
  echo "info: saved-over shot.tif against ffmpeg's lut3d of look.cube: mean $m, worst $w levels"
  awk -v m="$m" 'BEGIN { exit !(m <= 1.0) }' && pass "the saved-over shot.tif is ffmpeg's lut3d of look.cube (mean $m level)" ||
    fail "shot.tif differs from ffmpeg's lut3d by $m levels on average"
  [ "$(worst shot.tif shot-original.tif)" -gt 5 ] && pass "shot.tif is graded" || fail "shot.tif is not graded"
  [ -n "$shots" ] && cp shot.tif ffmpeg.png look.cube "$shots/"
  save_lut look.icc "Save ICC profile as"
  if [ -s look.icc ]; then
    class=$(xxd -s 12 -l 4 -p look.icc | xxd -r -p)
    [ -n "$class" ] && pass "look.icc class '$class' at byte 12" || fail "look.icc has no class"
    printf '200 100 50\n128 128 128\nq\n' >rgb.txt
    out=$(transicc -n -t1 -i look.icc -o '*sRGB' <rgb.txt 2>&1)
    numbers=$(echo "$out" | awk 'NF == 3 && $1 ~ /^[0-9.]+$/' | wc -l)
    [ "$numbers" = 2 ] && pass "transicc converts through look.icc" || fail "transicc: $(echo "$out" | tail -3)"
  else
    fail "no look.icc"
  fi

  save_lut look.dcp "Save DCP profile as"
  made=$(ls -- *look.dcp 2>/dev/null | head -1)
  if [ -n "$made" ]; then
    tags=$(exiftool -s -UniqueCameraModel -ProfileLookTableDims "$made")
    echo "$tags" | grep -q "UniqueCameraModel.*D200" && echo "$tags" | grep -q ProfileLookTableDims &&
      pass "exiftool reads $made ($(echo "$tags" | tr '\n' ' '))" || fail "exiftool: $tags"
  else
    fail "no DCP written: $(ls)"
  fi

  # The DCP writer's warning about strong hue shifts, when it comes.
  box=$(window '^chromlet$' 4)
  if [ -n "$box" ]; then
    shot dcp-warning >/dev/null
    xdotool windowfocus --sync "$box" key Return
    sleep 0.5
  fi

  close_window alt+n  # "Save 3DLUT before closing Chromlet?", when asked: No
fi
finish "$pid" 30
[ "$code" = 0 ] && pass "the window closes with exit 0" || fail "exit $code"

# ---- 4. The linked file: Ctrl+P ----
"$chromlet" DEBUG "$work/photo.png" "/FASTCDNGLUT:$work/linked.cube" &
pid=$!
wid=$(window '^Chromlet - photo.png')
if [ -z "$wid" ]; then
  fail "no window for the linked file"
else
  xdotool windowfocus --sync "$wid"
  sleep 2
  open_preset
  xdotool windowfocus --sync "$wid" key ctrl+p
  for _ in $(seq 1 50); do
    [ -s linked.cube ] && break
    sleep 0.2
  done
  answer=$(probe linked.cube)
  [ -n "$answer" ] && pass "ociochecklut reads linked.cube ($answer)" || fail "no linked.cube read"
  [ "$answer" = "$(probe look.cube)" ] && pass "linked.cube grades as look.cube" || fail "linked.cube '$answer' against '$(probe look.cube)'"
  close_window alt+n
fi
finish "$pid" 30
[ "$code" = 0 ] && pass "the linked-file window closes with exit 0" || fail "exit $code"

# ---- 5. /SaveTo: the save writes that file without a dialog ----
"$chromlet" DEBUG "$work/photo.png" "/SaveTo:$work/look.spi3d" &
pid=$!
wid=$(window '^Chromlet - photo.png')
if [ -z "$wid" ]; then
  fail "no window for /SaveTo:"
else
  xdotool windowfocus --sync "$wid"
  sleep 2
  open_preset
  xdotool windowfocus --sync "$wid" key ctrl+e
  for _ in $(seq 1 50); do
    [ -s look.spi3d ] && break
    sleep 0.2
  done
  [ -z "$(window '^Save File to' 2)" ] && pass "no save dialog with /SaveTo:" || fail "a save dialog showed"
  answer=$(probe look.spi3d)
  [ -n "$answer" ] && pass "ociochecklut reads look.spi3d ($answer)" || fail "no look.spi3d read"
  close_window alt+n
fi
finish "$pid" 30
[ "$code" = 0 ] && pass "the /SaveTo: window closes with exit 0" || fail "exit $code"

echo "$failures failure(s)"
[ "$failures" = 0 ]
