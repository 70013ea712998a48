#!/usr/bin/env bash
# The chain engine's switch on a real X screen (run under xvfb-run, 1920 x 1080, no window
# manager): Ctrl+Shift+N twice arranges the version-2 layout, whose diagram and buttons the
# DEBUG log places on the screen and the grab shows; "Save 3DLUT" beside the diagram writes the
# /SaveTo: file, which ociochecklut reads and which grades as the version-1 export of the same
# preset; Ctrl+Shift+N twice more takes the window back.
# Usage: ChainOnXvfb.sh <chromlet> <source root> [folder for the screen shots]
set -uo pipefail
chromlet=$(realpath "$1")
root=$(realpath "$2")
shots=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TEMP="$work/temp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=xcb
mkdir -p "$TEMP" "$XDG_CONFIG_HOME/Chromlet"
log="$TEMP/Chromlet_debug.log"
cd "$work" || exit 1
convert -size 1200x800 gradient:'#c04020-#2050b0' photo.png || exit 1
cp "$root/tests/data/mainwindow/graded.chp" graded.chp

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
window() { timeout "${2:-60}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1; }
shot() { import -window root "$work/$1.png" && [ -n "$shots" ] && mkdir -p "$shots" && cp "$work/$1.png" "$shots/"; }
rect() { grep -a "CHMF.Rect $1 " "$log" 2>/dev/null | tail -1 | tr -d '\r' | awk '{print $(NF-3), $(NF-2), $(NF-1), $NF}'; }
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
shot chain-v2
title=$(xdotool getwindowname "$wid")
[[ "$title" == *"(EngineV2)"* ]] && pass "the caption shows the engine ($title)" || fail "caption '$title'"
for name in SignalPathImage AddEffectGlyphSwitch CompareCheckBox SaveTo3dLutButton ImageFromPhotoshopGlyphSwitch LutToPhotoshopGlyphSwitch; do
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

keys ctrl+shift+w ctrl+shift+n
shot chain-back
title=$(xdotool getwindowname "$wid")
[[ "$title" != *"(EngineV2)"* ]] && pass "the engine off again ($title)" || fail "caption still '$title'"

xdotool windowfocus --sync "$wid" key ctrl+q
box=$(window '^Confirmation$' 4)
[ -n "$box" ] && xdotool windowfocus --sync "$box" key alt+n
finish "$pid"
[ "$code" = 0 ] && pass "the window closes with exit 0" || fail "exit $code"
[ "$failures" -eq 0 ] && echo "all passed" || { echo "$failures failed"; exit 1; }
