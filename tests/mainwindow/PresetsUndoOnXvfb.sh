#!/usr/bin/env bash
# Presets, undo and the view modes on a real X screen (run under xvfb-run, 1920 × 1080, no window
# manager): a graded preset opened through "Load preset..." (Ctrl+Alt+O) changes the view; the
# view-mode keys C, X, V, A, J, Ctrl+3 and \ each give a shot; Ctrl+Z returns the view to the
# ungraded picture and Ctrl+Shift+Z to the graded one (ImageMagick's compare); presets with an
# unknown magic and a truncated one show the reader's text, change nothing, and Ctrl+Z still
# works.
# Usage: PresetsUndoOnXvfb.sh <chromlet> <source root> [folder for the screen shots]
set -uo pipefail
source "$(dirname "$0")/../support/OnXvfb.sh"
root=$(realpath "$2")

cd "$work" || exit 1
convert "$root/tests/data/components/coffee.png" -quality 95 photo.jpg || exit 1
cp "$root/tests/data/mainwindow/graded.chp" graded.chp
{ printf 'JUNK'; tail -c +5 graded.chp; } >bad-magic.chp
head -c 60 graded.chp >truncated.chp

window() { timeout "${2:-60}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1; }

shot() {
  import -window root "$work/$1.png"
  [ -n "$shots" ] && mkdir -p "$shots" && cp "$work/$1.png" "$shots/$1.png"
  echo "$work/$1.png"
}

# A message box over the main window: any other visible top window smaller than it.
message_box() {
  local w size
  for _ in $(seq 1 40); do
    for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
      [ "$w" = "$wid" ] && continue
      size=$(xdotool getwindowgeometry "$w" 2>/dev/null | awk '/Geometry/ { split($2, a, "x"); print a[1] * a[2] }')
      [ -n "$size" ] && [ "$size" -gt 2000 ] && [ "$size" -lt 400000 ] && { echo "$w"; return; }
    done
    sleep 0.25
  done
}

# The image panel's picture, below the menu bar and right of the tools panel and splitter.
view() { convert "$1" -crop 800x700+580+40 +repage "$2"; }

# Pixels of two view crops that differ by more than the fuzz.
differ() { compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

# Opens a preset through "Load preset...": the dialog takes the typed path.
open_preset() {
  xdotool key --delay 100 ctrl+alt+o
  local dialog
  dialog=$(window '^Select File$' 20)
  if [ -z "$dialog" ]; then
    fail "no open dialog for $1"
    return 1
  fi
  sleep 0.5
  xdotool type --delay 20 "$work/$1"
  xdotool key Return
  sleep 2.5
}

"$chromlet" DEBUG photo.jpg &
pid=$!
wid=$(window '^Chromlet - photo.jpg [(]sRGB[)]$')
if [ -z "$wid" ]; then
  fail "no window 'Chromlet - photo.jpg'"
  kill "$pid" 2>/dev/null
  exit 1
fi
xdotool windowfocus --sync "$wid"
sleep 2.5
view "$(shot ungraded)" ungraded-view.png

# ---- 1. The graded preset ----
open_preset graded.chp
xdotool windowfocus --sync "$wid"
sleep 1
view "$(shot graded)" graded-view.png
d=$(differ ungraded-view.png graded-view.png)
[ "${d:-0}" -gt 20000 ] && pass "the graded preset changes the view ($d pixels)" ||
  fail "the graded preset changed only ${d:-?} pixels"
grep -q "Load preset: $work/graded.chp" "$log" 2>/dev/null || grep -q "LoadPresetFromStream Finish" "$log" &&
  pass "the load reached the log" || fail "no load in the debug log"

# ---- 2. View modes, each a shot ----
i=0
for key in c x v a j ctrl+3 backslash; do
  i=$((i + 1))
  xdotool key "$key"
  sleep 1.2
  shot "mode$i-${key/+/-}" >/dev/null
done
# Back to the plain result: RGB composite (clip warnings off), Before off, swap, stacked and
# split off, comparing off.
xdotool key --delay 400 ctrl+2 backslash a v x c
sleep 1.5
view "$(shot reset)" reset-view.png
d=$(differ graded-view.png reset-view.png)
[ "${d:-0}" -lt 2000 ] && pass "the view modes undone give the graded view again ($d pixels)" ||
  fail "after the view modes the view differs from the graded one by ${d:-?} pixels"

# ---- 3. Undo and redo ----
xdotool key ctrl+z
sleep 0.6
shot undo-notification >/dev/null
sleep 2.5
view "$(shot undone)" undone-view.png
d=$(differ ungraded-view.png undone-view.png)
[ "${d:-0}" -lt 2000 ] && pass "Ctrl+Z gives the ungraded view ($d pixels differ)" ||
  fail "after Ctrl+Z the view differs from the ungraded one by ${d:-?} pixels"
xdotool key ctrl+shift+z
sleep 3
view "$(shot redone)" redone-view.png
d=$(differ graded-view.png redone-view.png)
[ "${d:-0}" -lt 2000 ] && pass "Ctrl+Shift+Z gives the graded view ($d pixels differ)" ||
  fail "after Ctrl+Shift+Z the view differs from the graded one by ${d:-?} pixels"

# The history window lists the steps (Ctrl+H shows it, Ctrl+H hides it).
xdotool key ctrl+h
history=$(window '^History$' 10)
if [ -n "$history" ]; then
  sleep 0.8
  shot history >/dev/null
  pass "the history window shows"
  xdotool windowfocus --sync "$wid" key ctrl+h
  sleep 0.5
else
  fail "no history window"
fi
xdotool windowfocus --sync "$wid"

# ---- 4. Presets that do not load ----
for bad in bad-magic.chp truncated.chp; do
  before=$(wc -l <"$log")
  open_preset "$bad"
  box=$(message_box)
  if [ -n "$box" ]; then
    shot "box-$bad" >/dev/null
    pass "$bad: a box named '$(xdotool getwindowname "$box")'"
    xdotool windowfocus --sync "$box" key Return
    sleep 0.8
  else
    fail "$bad: no box"
  fi
  tail -n +"$before" "$log" | grep -q -e "Failed to load preset from stream, data corrupt" -e "Can not load preset" \
    -e "corrupt!" && pass "$bad: the reader's text in the debug log" || fail "$bad: no reader's text in the log"
  xdotool windowfocus --sync "$wid"
  sleep 1.5
  view "$(shot "after-$bad")" after-view.png
  d=$(differ graded-view.png after-view.png)
  [ "${d:-0}" -lt 2000 ] && pass "$bad: the view is unchanged ($d pixels)" || fail "$bad: the view changed (${d:-?} pixels)"
done
xdotool key ctrl+z
sleep 3
view "$(shot undone-after-bad)" undone2-view.png
d=$(differ ungraded-view.png undone2-view.png)
[ "${d:-0}" -lt 2000 ] && pass "Ctrl+Z after the refused presets still undoes the load ($d pixels)" ||
  fail "Ctrl+Z after the refused presets: ${d:-?} pixels differ from the ungraded view"

kill -0 "$pid" 2>/dev/null && pass "the program runs on" || fail "the program ended"
xdotool key ctrl+q
sleep 1
box=$(window '^Confirmation$' 5)
if [ -n "$box" ]; then
  shot close-question >/dev/null
  xdotool windowfocus --sync "$box"
  xdotool key alt+n
fi
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; fail "did not close"; }
wait "$pid" 2>/dev/null

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
