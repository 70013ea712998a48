#!/usr/bin/env bash
# The colour match dialog on a real X screen (run under xvfb-run, 1920 × 1080): shot.png and a
# reference made by ImageMagick (-modulate 100,100,120: hue turned), xdotool drags Hue to 100
# and presses OK; the preset baked over the shot must come nearer the reference by
# `compare -metric RMSE`; the dialog is grabbed with `import -window`.
# Usage: MatchDialogOnXvfb.sh <test_windows_gui> <source root> [folder for the grabs]
set -uo pipefail
tests=$(realpath "$1")
root=$(realpath "$2")
shots=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=xcb CHROMLET_MATCH_DIR="$work"
cd "$work" || exit 1
convert "$root/tests/data/components/coffee.png" -resize 480x480 shot.png || exit 1
convert shot.png -modulate 100,100,120 ref.png || exit 1

cat > drive.sh <<'DRIVE'
#!/usr/bin/env bash
# Runs beside the dialog: waits for it, drags the Hue thumb to the bar's right end, grabs the
# dialog, presses OK.
cd "$CHROMLET_MATCH_DIR" || exit 1
win=$(timeout 30 xdotool search --sync --onlyvisible --name "Color Match Dialog" | head -1)
[ -n "$win" ] || { echo "no dialog" >&2; exit 1; }
sleep 1
eval "$(xdotool getwindowgeometry --shell "$win")"
read -r tx ty ex okx oky < points.txt
xdotool mousemove $((X + tx)) $((Y + ty)) mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove $((X + tx + (ex - tx) * step / 8)) $((Y + ty))
  sleep 0.1
done
xdotool mouseup 1
sleep 1
import -window "$win" dialog.png
xdotool mousemove $((X + okx)) $((Y + oky)) click 1
DRIVE

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
"$tests" --gtest_filter='MatchDialogXvfb.*' || fail "the dialog run"
[ -f preview.png ] || fail "no preview"
if [ -f preview.png ]; then
  before=$(compare -metric RMSE shot.png ref.png null: 2>&1 | sed 's/ .*//')
  after=$(compare -metric RMSE preview.png ref.png null: 2>&1 | sed 's/ .*//')
  echo "RMSE to the reference: shot $before, matched preview $after"
  awk -v a="$after" -v b="$before" 'BEGIN { exit !(a < b) }' || fail "the preview is not nearer the reference"
fi
[ "$(cat undo.txt 2>/dev/null)" = "Match colors to reference" ] || fail "undo step"
[ -f dialog.png ] || fail "no grab of the dialog"
if [ -n "$shots" ]; then mkdir -p "$shots" && cp -f dialog.png preview.png shot.png ref.png "$shots"/ 2>/dev/null; fi
[ "$failures" -eq 0 ] && echo "MatchDialogOnXvfb: all passed"
exit "$failures"
