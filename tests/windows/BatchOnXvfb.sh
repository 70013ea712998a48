#!/usr/bin/env bash
# The batch dialog of the real program on an X screen (run under xvfb-run, 1920 × 1080, no
# window manager): Ctrl+B, "Load batch..." with a folder preset typed into the file dialog, Run,
# then Abort; screen shots at the start, during the run and at the end; every output left
# behind is read whole by ImageMagick and none is half written.
# Usage: BatchOnXvfb.sh <chromlet> [folder for the screen shots]
set -uo pipefail
chromlet=$(realpath "$1")
shots=${2:-}

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export TEMP="$work/temp" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus
mkdir -p "$TEMP" "$XDG_CONFIG_HOME" "$work/src"
cd "$work" || exit 1

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
window() { timeout "${2:-60}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1; }
shot() { [ -n "$shots" ] && import -window root "$shots/$1.png"; }
# Clicks at x, y inside window $1's client area.
click() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}

convert -seed 1 -size 4000x3000 plasma: -quality 90 src/p01.jpg || exit 1
for i in $(seq -w 2 80); do cp src/p01.jpg "src/p$i.jpg"; done
/usr/bin/python3 - "$work/src" "$work/folder.lub" <<'EOF'
import sys
text = "[Main]\nProcessFolder=1\nSubfolders=0\nFolder=%s\nSaveTo=1\nDestinationFolder=\nDestinationSubfolder=Processed\nSkipExisting=0\nTargetFormat=0\nAttachToFilename=0\nPrefixPostfix=Proc\nProcessByLUT=1\n" % sys.argv[1]
open(sys.argv[2], "w", encoding="utf-16-le", newline="\n").write(text)
EOF

"$chromlet" DEBUG &
pid=$!
main=$(window '^Chromlet')
[ -n "$main" ] || { fail "no main window"; exit 1; }
sleep 2
xdotool windowactivate --sync "$main" 2>/dev/null; xdotool windowfocus --sync "$main"
xdotool key ctrl+b
batch=$(window '^Batch processing$')
[ -n "$batch" ] || { fail "Ctrl+B opened no batch dialog"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$batch")"
bw=$WIDTH bh=$HEIGHT
[ "$bw" -ge 555 ] && [ "$bh" -ge 520 ] && pass "dialog ${bw}x$bh" || fail "dialog ${bw}x$bh below 555x520"
click "$batch" $((312 + 55)) $((bh - 10 - 70 + 13))  # "Load batch..."
files=$(window 'Select File')
[ -n "$files" ] || { fail "no open dialog"; exit 1; }
sleep 0.5
xdotool type --delay 5 "$work/folder.lub"
xdotool key Return
sleep 1
shot batch-start
click "$batch" $((bw - 10 - 186 + 45)) $((bh - 10 - 27 + 13))  # Run
sleep 1.2
shot batch-mid
click "$batch" $((106 + 45)) $((bh - 10 - 27 + 13))  # Abort
# The run ends with its counts in a message box.
box=$(window '^Message$' 60)
[ -n "$box" ] && pass "the run ended with its message" || fail "no message after Abort"
shot batch-end
xdotool key --window "$box" Return 2>/dev/null
sleep 0.5
written=0
[ -d src/Processed ] && written=$(ls src/Processed | wc -l)
if [ "$written" -gt 0 ] && [ "$written" -lt 80 ]; then pass "Abort left $written of 80"; else fail "Abort left $written of 80"; fi
for f in src/Processed/*; do
  case "$f" in *.chromlet-*) fail "temporary file left: $f" ;; esac
  [ "$(identify -format '%wx%h' "$f" 2>/dev/null)" = "4000x3000" ] || fail "$f is not whole"
done
# The outputs come first in list order: p01 … pN, nothing skipped.
expected=$(for i in $(seq 1 "$written"); do printf 'p%02d.tif ' "$i"; done)
actual=$(ls src/Processed | tr '\n' ' ')
[ "$expected" = "$actual" ] && pass "outputs in list order" || fail "outputs $actual, expected $expected"

kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=""
[ "$failures" -eq 0 ] && echo "all passed" || echo "$failures failed"
exit $((failures > 0))
