#!/usr/bin/env bash
# The program's window on a real X screen (run under xvfb-run, 1920 × 1080, no window manager):
# start-up with a photo, keys, a screen shot read by ImageMagick, Ctrl+Q; /Quit; a failed
# creation block and its message box; kill -9 and the next start.
# Usage: MainWindowOnXvfb.sh <chromlet> <source root> [folder for the screen shots]
set -uo pipefail
chromlet=$(realpath "$1")
root=$(realpath "$2")
shots=${3:-}
peer="$root/tests/support/plugin_peer.py"
idle=/dev/shm/sem.LutCalculatorIdle

work=$(mktemp -d)
killed=""
cleanup() {
  [ -n "$killed" ] && rm -f "$idle"
  rm -rf "$work"
}
trap cleanup EXIT
export TEMP="$work/temp" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb
mkdir -p "$TEMP" "$XDG_CONFIG_HOME"
log="$TEMP/Chromlet_debug.log"
cd "$work" || exit 1
convert "$root/tests/data/components/coffee.png" -quality 95 photo.jpg || exit 1

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# Waits for a window whose name matches; prints its id.
window() {
  timeout "${2:-60}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1
}

# Waits up to $2 seconds for process $1 to end; sets code to its exit code, or "running".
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

# The lines given, in this order, among the log's lines from $1 on.
in_order() {
  local from=$1
  shift
  tail -n +"$from" "$log" | awk -v want="$(printf '%s\n' "$@")" '
    BEGIN { n = split(want, w, "\n"); i = 1 }
    i <= n && index($0, w[i]) { i++ }
    END { if (i <= n) { print "missing or out of order: " w[i]; exit 1 } }'
}

lines() { [ -f "$log" ] && wc -l <"$log" || echo 0; }

# The photo's box on the image panel's $0B0B0B (the screen's black beyond the window reads
# alike at this fuzz), right of the tools panel (560) and the splitter (5), below the pane
# caption: "w h x y" in the shot's own offsets.
photo_box() {
  local box
  box=$(convert "$1" -crop 1000x1000+565+40 +repage -bordercolor '#0B0B0B' -border 1 -fuzz 7% -trim \
        -format '%w %h %X %Y' info: 2>/dev/null)
  echo "${box//+/ }"
}
# Checks the screen shot: the dark skin in the menu bar and the tools panel, the photo in the
# image panel at its aspect, its middle in the photo's colours.
look() {
  local shot=$1 what=$2
  local bar panel box w h x y
  bar=$(convert "$shot" -crop 200x10+300+2 +repage -scale 1x1! -format '%[fx:int(255*max(r,max(g,b)))]' info:)
  panel=$(convert "$shot" -crop 300x300+100+200 +repage -scale 1x1! -format '%[fx:int(255*max(r,max(g,b)))]' info:)
  [ "$bar" -le 40 ] && [ "$panel" -le 60 ] && pass "$what: dark menu bar ($bar) and tools panel ($panel)" ||
    fail "$what: menu bar $bar, tools panel $panel (want dark)"
  read -r w h x y <<<"$(photo_box "$shot")"
  x=$((x + 565 - 1))
  y=$((y + 40 - 1))
  if [ "$w" -lt 500 ] || [ $((w * 2)) -lt $((h * 3 - 12)) ] || [ $((w * 2)) -gt $((h * 3 + 12)) ]; then
    fail "$what: the photo's box is ${w}x${h} at $x,$y (want at least 500 wide, 3:2)"
    return
  fi
  pass "$what: the photo shown ${w}x${h} at $x,$y"
  # Three places of the photo (a quarter, the middle, three quarters along both axes), each a
  # small average, against the same places of the file.
  local q sx sy px py shown want r1 g1 b1 r2 g2 b2 d worst=0 read=""
  local mean='%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]'
  for q in 1 2 3; do
    sx=$((x + w * q / 4 - 4)) sy=$((y + h * q / 4 - 4)) px=$((600 * q / 4 - 3)) py=$((400 * q / 4 - 3))
    shown=$(convert "$shot" -crop 9x9+$sx+$sy +repage -scale 1x1! -format "$mean" info:)
    want=$(convert photo.jpg -crop 7x7+$px+$py +repage -scale 1x1! -format "$mean" info:)
    read -r r1 g1 b1 <<<"$shown"
    read -r r2 g2 b2 <<<"$want"
    for d in $((r1 - r2)) $((g1 - g2)) $((b1 - b2)); do
      d=${d#-}
      [ "$d" -gt "$worst" ] && worst=$d
    done
    read="$read [$shown / $want]"
  done
  [ "$worst" -le 24 ] && pass "$what: the photo's colours (shown / file):$read" ||
    fail "$what: the photo's colours differ by $worst (shown / file):$read"
}

shot() {
  import -window root "$work/$1.png"
  [ -n "$shots" ] && mkdir -p "$shots" && cp "$work/$1.png" "$shots/$1.png"
  echo "$work/$1.png"
}
# A shot once the photo's box is the photo's (3:2, at least 500 wide): a loaded sanitizer run
# paints it, or takes a closed menu off it, seconds later. Up to 20 s; the last shot else.
settled_shot() {
  local picture w h
  for _ in $(seq 1 40); do
    picture=$(shot "$1")
    read -r w h _ <<<"$(photo_box "$picture")"
    [ "${w:-0}" -ge 500 ] && [ $((w * 2)) -ge $((h * 3 - 12)) ] && [ $((w * 2)) -le $((h * 3 + 12)) ] && break
    sleep 0.5
  done
  echo "$picture"
}

# ---- 1. Start-up with a photo, keys, the shot, Ctrl+Q ----
from=$(($(lines) + 1))
"$chromlet" DEBUG photo.jpg &
pid=$!
wid=$(window '^Chromlet - photo.jpg [(]sRGB[)]$')
if [ -z "$wid" ]; then
  fail "no window 'Chromlet - photo.jpg'"
else
  pass "window 'Chromlet - photo.jpg'"
  xdotool windowfocus --sync "$wid"
  sleep 2
  # The File menu opens and closes.
  # F7 shows and hides the analyzer window (a tool window over the menu bar without a window
  # manager); ctrl+Tab switches nothing yet.
  xdotool key --delay 300 F7 F7 ctrl+Tab
  xdotool mousemove 20 8 click 1
  sleep 0.7
  menu=$(shot menu)
  [ "$(convert "$menu" -crop 300x300+10+30 +repage -scale 1x1! -format '%[fx:int(255*max(r,max(g,b)))]' info:)" -le 70 ] &&
    pass "the File menu reads dark" || fail "the File menu does not read dark"
  xdotool key Escape
  sleep 0.5
  look "$(settled_shot window)" "start-up"
  # Help, About (its last item): the About box over the window; a click closes it.
  xdotool mousemove 236 8 click 1
  sleep 0.7
  xdotool key Up Return
  about=$(window '^Chromlet$' 20)
  if [ -n "$about" ]; then
    pass "Help > About shows the About box"
    sleep 0.7
    shot about >/dev/null
    xdotool mousemove 900 500 click 1
    sleep 0.7
    [ -z "$(xdotool search --onlyvisible --name '^Chromlet$' 2>/dev/null)" ] && pass "a click closes the About box" ||
      fail "the About box stays after a click"
  else
    fail "no About box"
  fi
  # Ctrl+H: the history window, and again to hide it.
  xdotool windowfocus --sync "$wid" key ctrl+h
  [ -n "$(window '^History$' 20)" ] && pass "Ctrl+H shows the history window" || fail "Ctrl+H: no history window"
  xdotool windowfocus --sync "$wid" key ctrl+h
  sleep 0.5
  [ -z "$(xdotool search --onlyvisible --name '^History$' 2>/dev/null)" ] && pass "Ctrl+H again hides it" ||
    fail "the history window stays"
  [ "$(xdotool getwindowname "$wid")" = "Chromlet - photo.jpg (sRGB)" ] && pass "caption" || fail "caption $(xdotool getwindowname "$wid")"
  xdotool windowfocus --sync "$wid" key ctrl+q
fi
finish "$pid" 30
[ "$code" = 0 ] && pass "Ctrl+Q exits 0" || fail "Ctrl+Q: exit $code"
order=("*** Chromlet Application start ***" "*** Chromlet start ***" "CHMF.FormCreate 1" "CHMF.FormCreate End"
       "Create Dialogs" "All forms created" "Application.run **************************" "MainForm.FormShow start"
       "Rendering GUI start" "Rendering GUI end" "Indexation start" "CHMF.FS4" "Drawing color planes"
       "Processing command line" "Switching language" "Updating CM" "RendererCreate end"
       "UpdateImage Start" "Processing command line operations"
       "MainForm.FormShow end **********************************" "MainForm.CalcLut Start" "TLutRenderer.Render start"
       "CHMF.CanClose finish CanClose=True" "CHMF.FormClose start" "CHMF.FormClose Destroying threads"
       "TLUTCalculator.Destroy" "TLutRenderer.Destroy" "CHMF.FormClose end" "CHMF.FormDestroy start"
       "CHMF.FormDestroy finish")
why=$(in_order "$from" "${order[@]}") && pass "the debug log's start-up and shut-down lines in order" || fail "log: $why"
[ -f "$XDG_CONFIG_HOME/Chromlet/settings.ini" ] && pass "settings.ini written" || fail "no settings.ini"

# ---- 2. /Quit: no question, exit 0 ----
from=$(($(lines) + 1))
"$chromlet" DEBUG /Quit &
pid=$!
finish "$pid" 60
[ "$code" = 0 ] && pass "/Quit exits 0" || fail "/Quit: exit $code"
why=$(in_order "$from" "Processing command line operations" "CHMF.CanClose finish CanClose=True" "CHMF.FormClose end") &&
  pass "/Quit closes after the operations pass" || fail "/Quit log: $why"

# ---- 3. A failed creation block: its box, then start-up goes on ----
for block in 1.12 1.7; do
  from=$(($(lines) + 1))
  CHROMLET_TEST_FAIL_FORMCREATE_BLOCK=$block "$chromlet" DEBUG photo.jpg &
  pid=$!
  box=$(window '^Message$')
  text="Exception in FormCreate $block"
  if [ -z "$box" ]; then
    fail "block $block: no 'Message' box"
  else
    pass "block $block: the 'Message' box"
    sleep 0.5
    [ "$block" = 1.12 ] && shot failed-block-box >/dev/null
    tail -n +"$from" "$log" | grep -qF "$text" && pass "block $block: '$text' in the debug log" ||
      fail "block $block: '$text' not in the debug log"
    xdotool windowfocus --sync "$box" key Return
  fi
  # Block 1.7 leaves no result LUT: the window shows, without the command line's image.
  [ "$block" = 1.7 ] && name='^Chromlet$' || name='^Chromlet - photo.jpg [(]sRGB[)]$'
  wid=$(window "$name")
  if [ -z "$wid" ]; then
    fail "block $block: no window $name after the box"
  else
    pass "block $block: the window runs on ($name)"
    xdotool windowfocus --sync "$wid"
    sleep 1.5
    [ "$block" = 1.12 ] && look "$(settled_shot failed-block-window)" "after block $block"
    xdotool windowfocus --sync "$wid" key ctrl+q
  fi
  finish "$pid" 30
  [ "$code" = 0 ] && pass "block $block: Ctrl+Q exits 0" || fail "block $block: exit $code"
done

# ---- 4. kill -9 after a settings save; the next start reuses the idle event ----
"$chromlet" DEBUG photo.jpg &
pid=$!
wid=$(window '^Chromlet - photo.jpg [(]sRGB[)]$')
# The event comes with the first bake: a loaded sanitizer run takes many seconds to it.
for _ in $(seq 1 600); do [ -e "$idle" ] && break; sleep 0.1; done
sleep 1
killed=1
kill -9 "$pid"
wait "$pid" 2>/dev/null
if [ -e "$idle" ]; then
  pass "kill -9 leaves $idle"
  inode=$(stat -c %i "$idle")
else
  fail "no $idle after kill -9"
  inode=none
fi
crudini --get --format=lines "$XDG_CONFIG_HOME/Chromlet/settings.ini" >"$work/settings.txt" &&
  grep -q 'SettingsVersion' "$work/settings.txt" && grep -q ' WindowWidth ' "$work/settings.txt" &&
  pass "crudini reads settings.ini whole ($(wc -l <"$work/settings.txt") values)" || fail "crudini cannot read settings.ini"
from=$(($(lines) + 1))
"$chromlet" DEBUG photo.jpg &
pid=$!
wid=$(window '^Chromlet - photo.jpg [(]sRGB[)]$')
if [ -z "$wid" ]; then
  fail "after kill -9: no window"
else
  # Until the first bake of this start has begun: slow (sanitizer) builds take seconds more.
  for _ in $(seq 1 600); do
    [ -e "$idle" ] && tail -n +"$from" "$log" | grep -q "MainForm.CalcLut Start" && break
    sleep 0.1
  done
  sleep 1
  [ "$(stat -c %i "$idle" 2>/dev/null)" = "$inode" ] && pass "the next start opened the same $idle" ||
    fail "the next start did not reuse $idle"
  value=$(echo "sem LutCalculatorIdle" | timeout 10 python3 "$peer")
  [ "$value" = 1 ] && pass "the calculator is idle after the first bake (sem value 1)" || fail "idle event reads $value"
  tail -n +"$from" "$log" | grep -q "MainForm.CalcLut Start" && pass "the next start bakes" || fail "the next start did not bake"
  xdotool windowfocus --sync "$wid" key ctrl+q
fi
finish "$pid" 30
[ "$code" = 0 ] && pass "after kill -9: Ctrl+Q exits 0" || fail "after kill -9: exit $code"
[ -e "$idle" ] && fail "$idle left after a normal close" || { pass "a normal close removes $idle"; killed=""; }

echo "$failures failure(s)"
[ "$failures" = 0 ]
