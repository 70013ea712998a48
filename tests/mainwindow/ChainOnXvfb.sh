#!/usr/bin/env bash
# The chain engine's switch on a real X screen (run under xvfb-run, 1920 x 1080, no window
# manager): Ctrl+Shift+N twice arranges the version-2 layout, whose diagram and buttons the
# DEBUG log places on the screen and the grab shows; "Save 3DLUT" beside the diagram writes the
# /SaveTo: file, which ociochecklut reads and which grades as the version-1 export of the same
# preset; a click, drags, a right click and "+" edit the graph through the logged cells;
# Ctrl+Shift+N twice more takes the window back.
# Usage: ChainOnXvfb.sh <chromlet> <source root> [folder for the screen shots]
set -uo pipefail
source "$(dirname "$0")/../support/OnXvfb.sh"
root=$(realpath "$2")
trap '[ -n "$shots" ] && cp "$log" "$shots/chain-debug.log" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
convert -size 1200x800 gradient:'#c04020-#2050b0' photo.png || exit 1
cp "$root/tests/data/mainwindow/graded.chp" graded.chp

window() { timeout "${2:-60}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1; }
# The number of colours of a screen region "x y w h" of a grab.
colours() { convert "$1" -crop "$4x$5+$2+$3" +repage -format '%k' info:; }
probe() { ociochecklut "$1" 0.5 0.25 0.1 2>&1 | awk '/^[ ]*-?[0-9.]+[ ]+-?[0-9.]+[ ]+-?[0-9.]+[ ]*$/ { print $1, $2, $3 }' | tail -1; }
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { split(a, x); split(b, y); for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < 0) d = -d; if (d > t || x[i] == "") exit 1 } }'; }
keys() {
  for k in "$@"; do
    xdotool windowfocus --sync "$wid" key "$k"
    sleep 0.3
  done
  sleep 1.5
}
finish() {
  for _ in $(seq 1 300); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    kill -9 "$1"
    code=running
  else
    wait "$1"
    code=$?
  fi
}

# The version-1 export of the graded preset, for what the chain engine's LUT must grade as.
"$chromlet" photo.png graded.chp "/Action:ExportLut:$work/v1.cube" /Quit >v1.log 2>&1 &
finish $!
[ -s v1.cube ] || fail "no version-1 export ($code)"

"$chromlet" DEBUG photo.png graded.chp "/SaveTo:$work/diagram.cube" &
pid=$!
wid=$(window '^Chromlet')
[ -n "$wid" ] || { fail "the window did not show"; kill "$pid"; exit 1; }
xdotool windowsize --sync "$wid" 1600 1000 2>/dev/null || xdotool windowsize "$wid" 1600 1000
sleep 2
shot chain-v1
[ -z "$(rect SaveTo3dLutButton)" ] && pass "no diagram buttons before the switch" || fail "diagram buttons logged before the switch"

keys ctrl+shift+n ctrl+shift+n
# A loaded machine lays out and paints the version-2 row later than the keys' pause: wait until
# every control's rectangle is logged and drawn, up to 30 s.
v2names="SignalPathImage AddEffectGlyphSwitch CompareCheckBox SaveTo3dLutButton ImageFromPhotoshopGlyphSwitch LutToPhotoshopGlyphSwitch"
for _ in $(seq 1 60); do
  shot chain-v2
  ready=1
  for name in $v2names; do
    r=$(rect "$name")
    # shellcheck disable=SC2086
    if [ -z "$r" ] || [ "$(colours "$work/chain-v2.png" $r)" -le 2 ]; then ready=0; break; fi
  done
  [ $ready = 1 ] && break
  sleep 0.5
done
title=$(xdotool getwindowname "$wid")
[[ "$title" == *"(EngineV2)"* ]] && pass "the caption shows the engine ($title)" || fail "caption '$title'"
for name in $v2names; do
  r=$(rect "$name")
  if [ -z "$r" ]; then
    fail "$name not on the screen"
    continue
  fi
  # shellcheck disable=SC2086
  set -- $r
  n=$(colours "$work/chain-v2.png" "$@")
  [ "${n:-0}" -gt 2 ] && pass "$name at $r drawn ($n colours)" || fail "$name at $r: $n colours"
done
# The buttons stack right of the diagram, in one column.
read -r dx _ dw _ <<<"$(rect SignalPathImage)"
read -r sx sy sw sh <<<"$(rect SaveTo3dLutButton)"
[ "$sx" -ge $((dx + dw)) ] && pass "Save 3DLUT right of the diagram" || fail "Save 3DLUT at $sx, diagram ends at $((dx + dw))"

# "Save 3DLUT" from the diagram: /SaveTo: writes without a dialog.
xdotool mousemove --sync $((sx + sw / 2)) $((sy + sh / 2)) click 1
for _ in $(seq 1 50); do
  [ -s diagram.cube ] && break
  sleep 0.2
done
answer=$(probe diagram.cube)
[ -n "$answer" ] && pass "ociochecklut reads diagram.cube ($answer)" || fail "no diagram.cube read"
near "$answer" "0.5 0.25 0.1" 0.01 && fail "diagram.cube is the identity" || pass "diagram.cube grades"
v1=$(probe v1.cube)
near "$answer" "$v1" 0.004 && pass "the chain grades as the version-1 export ($v1)" || fail "chain '$answer' against version 1 '$v1'"
[ -n "$shots" ] && cp diagram.cube v1.cube "$shots/" 2>/dev/null

# The graph's cells as last logged: "index column row input1 active|- caption", one a line.
cells() {
  tr -d '\r' <"$log" | awk '/CHMF.Cells end/ { done = 1 }
    /CHMF.Cell / { if (done) { n = 0; done = 0 }
                   for (i = 1; i <= NF; i++) if ($i == "CHMF.Cell") break
                   line = $(i + 1); for (j = i + 2; j <= NF; j++) line = line " " $j; c[n++] = line }
    END { for (k = 0; k < n; k++) print c[k] }'
}
cell() { cells | awk -v name="$1" '{ c = $6; for (j = 7; j <= NF; j++) c = c " " $j; if (c == name) { print; exit } }'; }
# The screen centre of a block's cell: the picture's logged place plus the cell's centre.
centre() {
  local index column row
  read -r index column row _ <<<"$(cell "$1")"
  [ -n "$index" ] || return 1
  read -r px py _ _ <<<"$(rect SignalPathImage)"
  echo $((px + 45 * column + 35)) $((py + 30 * row + 2))
}
undos() { grep -ac "CHMF.Undo step" "$log"; }
drag() {
  xdotool mousemove --sync "$1" "$2" mousedown 1
  sleep 0.3
  xdotool mousemove --sync $((($1 + $3) / 2)) $((($2 + $4) / 2))
  sleep 0.3
  xdotool mousemove --sync "$3" "$4"
  sleep 0.3
  xdotool mouseup 1
  sleep 1.5
}

# The graph has the window's width: every cell inside the picture.
read -r _ _ dw _ <<<"$(rect SignalPathImage)"
ww=$(xdotool getwindowgeometry --shell "$wid" | awk -F= '/^WIDTH/ { print $2 }')
widest=$(cells | awk 'BEGIN { m = 0 } { if ($2 > m) m = $2 } END { print m }')
[ "$dw" -ge $((ww - 110)) ] && pass "the diagram spans the window ($dw of $ww)" || fail "diagram $dw wide in a $ww window"
[ $((45 * widest + 53)) -le "$dw" ] && pass "the last column ($widest) inside the picture" ||
  fail "column $widest ends at $((45 * widest + 53)), the picture at $dw"
[ "$(cells | wc -l)" -ge 5 ] && pass "$(cells | wc -l) cells logged" || fail "cells: $(cells | tr '\n' ';')"

# A click on the channel mixer's cell selects it and shows its page.
read -r cmx cmy <<<"$(centre CM)"
read -r cm _ <<<"$(cell CM)"
xdotool mousemove --sync "$cmx" "$cmy" click 1
sleep 1.5
shot chain-click
grep -aq "CHMF.Select $cm ChannelMixerTabSheet" "$log" && pass "the click on CM ($cmx, $cmy) shows the channel mixer" ||
  fail "no channel-mixer page after the click on CM ($cmx, $cmy)"
[ "$(cell CM | awk '{ print $5 }')" = active ] && pass "CM is the active block" || fail "CM: $(cell CM)"

# Shift and a click switch a block on as a double click does; no editing needed. The channel
# mixer's caption turns from grey to white.
shot chain-cm-off
xdotool mousemove --sync "$cmx" "$cmy" keydown shift click 1 keyup shift
sleep 1.5
shot chain-cm-on
grep -aq "CHMF.Undo step Switch CM effect On" "$log" && pass "Shift+click switches CM on" || fail "no switch step for CM"
# The caption's middle: no white in it before, white after.
white() { convert "$1" -crop "20x8+$(($2 - 10))+$(($3 - 4))" +repage -format '%[fx:maxima.r > 0.8 ? 1 : 0]' info:; }
[ "$(white "$work/chain-cm-off.png" "$cmx" "$cmy")" = 0 ] && [ "$(white "$work/chain-cm-on.png" "$cmx" "$cmy")" = 1 ] &&
  pass "CM's caption white once on" || fail "CM's caption did not change"

# Without the experimental mode a drag moves nothing and records nothing.
graph=$(cells)
steps=$(undos)
read -r vx vy <<<"$(centre Volume)"
read -r ax ay <<<"$(centre A/B)"
drag "$vx" "$vy" "$ax" "$ay"
shot chain-drag-locked
[ "$(cells)" = "$graph" ] && [ "$(undos)" = "$steps" ] && pass "a drag without diagram editing changes nothing" ||
  fail "the locked drag changed the graph"

# The experimental mode allows editing: Volume dragged onto A/B follows it.
keys ctrl+shift+q ctrl+shift+q
[[ "$(xdotool getwindowname "$wid")" == *"(Exp)"* ]] && pass "the experimental mode on" || fail "no experimental mode"
drag "$vx" "$vy" "$ax" "$ay"
shot chain-move
read -r _ vc vr _ <<<"$(cell Volume)"
read -r _ ac ar _ <<<"$(cell A/B)"
grep -aq "CHMF.Undo step Move Volume Block" "$log" && pass "History: Move Volume Block" || fail "no move step"
[ "${vc:-0}" -gt "${ac:-99}" ] && pass "Volume (column $vc) now after A/B (column $ac)" || fail "Volume at $vc, A/B at $ac"

# The input wire of a block of the main row dragged onto the input block would close a cycle:
# refused, the graph as it was, no step.
graph=$(cells)
steps=$(undos)
read -r _ ic ir _ <<<"$(cell Input)"
pick=$(cells | awk -v row="$ir" '$3 == row && $2 >= 2 { print $1, $2, $4 }' | while read -r i c in; do
  [ "$(cells | awk -v n="$in" '$1 == n { print $2 }')" = $((c - 1)) ] && { echo "$i $c"; break; }
done)
read -r wi wc <<<"$pick"
read -r px py _ _ <<<"$(rect SignalPathImage)"
read -r inx iny <<<"$(centre Input)"
if [ -n "$wi" ]; then
  drag $((px + 45 * (wc - 1) + 55)) $((py + 30 * ir + 2)) "$inx" "$iny"
  shot chain-cycle-refused
  [ "$(cells)" = "$graph" ] && [ "$(undos)" = "$steps" ] && pass "block $wi's input wire onto the input refused" ||
    fail "the cycle changed the graph"
  grep -aq "CHMF.Diagram unchanged $((100 + wi)) 0" "$log" && pass "the refusal logged" || fail "no refusal of $((100 + wi)) in the log"
else
  fail "no block with its input in the column before"
fi

# A right click on Volume opens the block menu; "Delete" removes it.
read -r vx vy <<<"$(centre Volume)"
xdotool mousemove --sync "$vx" "$vy" click 3
sleep 1
shot chain-menu
read -r mx my mw mh <<<"$(rect BlockDiagramPopupMenu)"
if [ -n "$mx" ] && [ "$(colours "$work/chain-menu.png" "$mx" "$my" "$mw" "$mh")" -gt 2 ]; then
  pass "the block menu at $mx $my ${mw}x$mh"
  xdotool mousemove --sync $((mx + mw / 2)) $((my + mh / 2)) click 1
  sleep 1.5
else
  fail "no block menu"
fi
shot chain-delete
[ -z "$(cell Volume)" ] && pass "Volume deleted" || fail "Volume still there: $(cell Volume)"
grep -aq "CHMF.Undo step Delete Volume block" "$log" && pass "History: Delete Volume block" || fail "no delete step"

# "+" adds a Mask after the active block and shows its page.
read -r bx by bw bh <<<"$(rect AddEffectGlyphSwitch)"
xdotool mousemove --sync $((bx + bw / 2)) $((by + bh / 2)) click 1
sleep 1
shot chain-add-menu
[ -n "$(rect AddEffectPopupMenu)" ] && pass "the add menu opens" || fail "no add menu"
for _ in 1 2 3 4 5 6; do
  xdotool key Down
  sleep 0.2
done
xdotool key Return
sleep 1.5
shot chain-add
[ "$(cell Mask | awk '{ print $5 }')" = active ] && pass "a Mask added and active ($(cell Mask))" || fail "mask: '$(cell Mask)'"
grep -aq "CHMF.Undo step Add Mask" "$log" && pass "History: Add Mask" || fail "no add step"
grep -aq "CHMF.Select [0-9]* ToolsTabSheet" "$log" && pass "the Mask page shows" || fail "no Mask page"

keys ctrl+shift+w ctrl+shift+n
shot chain-back
title=$(xdotool getwindowname "$wid")
[[ "$title" != *"(EngineV2)"* ]] && pass "the engine off again ($title)" || fail "caption still '$title'"
# The bottom panel back in the tools panel, which reaches the window's bottom edge again.
read -r wy wh <<<"$(xdotool getwindowgeometry --shell "$wid" | awk -F= '/^Y=/ { y = $2 } /^HEIGHT/ { print y, $2 }')"
n=$(colours "$work/chain-back.png" 0 $((wy + wh - 6)) 400 4)
[ "${n:-0}" -gt 2 ] && pass "the version-1 row at the window's bottom ($n colours)" || fail "an empty strip at the bottom ($n colours)"

xdotool windowfocus --sync "$wid" key ctrl+q
box=$(window '^Confirmation$' 4)
[ -n "$box" ] && xdotool windowfocus --sync "$box" key alt+n
finish "$pid"
[ "$code" = 0 ] && pass "the window closes with exit 0" || fail "exit $code"
[ "$failures" -eq 0 ] && echo "all passed" || { echo "$failures failed"; exit 1; }
