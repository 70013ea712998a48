# The common start of a real-window script run under xvfb-run: sourced with the program as $1
# and an optional folder for the screen shots as $3. Gives a private work folder (removed at
# exit) holding TEMP, the settings and the data folders, the debug log's path, a failure count
# with fail and pass, shot (the whole screen to PNG) and rect (a rectangle the window logged
# with DEBUG, as "x y w h").
chromlet=$(realpath "$1")
shots=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TEMP="$work/temp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=xcb
mkdir -p "$TEMP" "$XDG_CONFIG_HOME/Chromlet" "$XDG_DATA_HOME"
log="$TEMP/Chromlet_debug.log"
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
shot() {
  import -window root "$work/$1.png"
  if [ -n "$shots" ]; then mkdir -p "$shots" && cp "$work/$1.png" "$shots/$1.png"; fi
  return 0
}
# The log's lines end in CR LF.
rect() { grep -a "CHMF.Rect $1 " "$log" 2>/dev/null | tail -1 | tr -d '\r' | awk '{print $(NF-3), $(NF-2), $(NF-1), $NF}'; }
