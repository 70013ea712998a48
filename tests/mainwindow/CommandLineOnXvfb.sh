#!/usr/bin/env bash
# The command line of the real program on a real X screen (run under xvfb-run -s "-noreset"),
# files opened by their kind and the outputs read by other programs:
#  1. "shot.tif graded.chp /Action:ExportLut:look.cube /Save:out.tif /Quit" exits 0 by itself;
#     ociochecklut reads the graded look.cube, and out.tif is ffmpeg's 16-bit lut3d of it
#     within one level on average;
#  2. "shot.tif look.cube /Action:ExportLut:again.cube /Quit": the preset inside look.cube
#     opens, so again.cube gives ociochecklut look.cube's answers;
#  3. "shot.tif swap.cube /LutSize:8 /Action:ExportLut:ext.cube /Quit": a .cube without a preset
#     becomes the External LUT; ext.cube has 17 nodes a side and swaps the channels as swap.cube;
#     the close asks about the External LUT, which was not saved (answered No).
# Usage: CommandLineOnXvfb.sh <chromlet> <source root> [folder for the screen shots]
set -uo pipefail
source "$(dirname "$0")/../support/OnXvfb.sh"
root=$(realpath "$2")

cd "$work" || exit 1
convert "$root/tests/data/components/coffee.png" -resize '1200x800!' -depth 8 -compress none shot.tif || exit 1
cp "$root/tests/data/mainwindow/graded.chp" graded.chp
# A 9-node .cube that sends (r, g, b) to (g, b, r): exact under any interpolation.
/usr/bin/python3 - <<'EOF' || exit 1
n = 9
with open("swap.cube", "w") as f:
    f.write("TITLE \"swap\"\nLUT_3D_SIZE %d\n" % n)
    for b in range(n):
        for g in range(n):
            for r in range(n):
                f.write("%.6f %.6f %.6f\n" % (g / (n - 1), b / (n - 1), r / (n - 1)))
EOF

# ociochecklut's answer for one colour as "r g b".
probe() {
  ociochecklut "$1" "$2" "$3" "$4" 2>&1 |
    awk '/^[ ]*-?[0-9.]+[ ]+-?[0-9.]+[ ]+-?[0-9.]+[ ]*$/ { print $1, $2, $3 }' | tail -1
}
# Whether two "r g b" answers agree within $3.
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { split(a, x); split(b, y); for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < 0) d = -d; if (d > t || x[i] == "") exit 1 } }'; }
# The worst channel difference of two pictures in 8-bit levels.
worst() { convert "$1" "$2" -compose difference -composite -format '%[fx:int(255*maxima+0.5)]' info:; }
mean() { convert "$1" "$2" -compose difference -composite -format '%[fx:255*mean]' info:; }

# Runs chromlet with the arguments and waits up to 90 s for it to quit by itself. A question on
# closing is answered No; it counts as a failure unless $2 is "asks" (an edit not saved).
code=
run() {
  local name=$1 asks=$2 asked=0
  shift 2
  "$chromlet" "$@" >"$name.log" 2>&1 &
  local pid=$!
  for _ in $(seq 1 900); do
    kill -0 "$pid" 2>/dev/null || break
    local box
    box=$(xdotool search --onlyvisible --name '^Confirmation$' 2>/dev/null | head -1)
    if [ -n "$box" ] && [ "$asked" = 0 ]; then
      asked=1
      import -window root "$work/$name-question.png"
      [ -n "$shots" ] && mkdir -p "$shots" && cp "$work/$name-question.png" "$shots/"
      xdotool windowfocus --sync "$box" key alt+n 2>/dev/null
    fi
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    import -window root "$work/$name-hung.png"
    [ -n "$shots" ] && mkdir -p "$shots" && cp "$work/$name-hung.png" "$shots/"
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
    code=running
    return
  fi
  wait "$pid"
  code=$?
  if [ "$asks" = asks ]; then
    [ "$asked" = 1 ] && pass "$name: the close asked about the unsaved External LUT" || fail "$name: the close did not ask"
  else
    [ "$asked" = 0 ] && pass "$name: the close did not ask" || fail "$name: the close asked a question"
  fi
}

points=("0.5 0.25 0.1" "0.9 0.8 0.2" "0.1 0.6 0.95" "0.3 0.3 0.3")

# ---- 1. A preset, an export and a save, then /Quit ----
run first quiet "$work/shot.tif" "$work/graded.chp" "/Action:ExportLut:$work/look.cube" "/Save:$work/out.tif" /Quit
[ "$code" = 0 ] && pass "the first run quit by itself with 0" || fail "the first run ended with '$code': $(tail -5 first.log)"
answer=$(probe look.cube 0.5 0.25 0.1)
if [ -n "$answer" ] && ! near "$answer" "0.5 0.25 0.1" 0.002; then
  pass "ociochecklut reads the graded look.cube (0.5 0.25 0.1 -> $answer)"
else
  fail "ociochecklut look.cube: '$answer'"
fi
if [ -s out.tif ]; then
  identify -format '%m %wx%h\n' out.tif | grep -q '^TIFF 1200x800' && pass "identify reads out.tif as a 1200x800 TIFF" ||
    fail "out.tif: $(identify out.tif 2>&1)"
  ffmpeg -v error -y -i shot.tif -vf "format=rgb48le,lut3d=file=look.cube:interp=tetrahedral,format=rgb24" ffmpeg.png
  m=$(mean out.tif ffmpeg.png)
  w=$(worst out.tif ffmpeg.png)
  echo "info: out.tif against ffmpeg's lut3d of look.cube: mean $m, worst $w levels"
  awk -v m="$m" 'BEGIN { exit !(m <= 1.0) }' && pass "out.tif is ffmpeg's lut3d of look.cube (mean $m level)" ||
    fail "out.tif differs from ffmpeg's lut3d by $m levels on average"
  [ "$(worst out.tif shot.tif)" -gt 5 ] && pass "out.tif is graded" || fail "out.tif is not graded"
  [ -n "$shots" ] && mkdir -p "$shots" && cp out.tif ffmpeg.png look.cube "$shots/"
else
  fail "no out.tif"
fi

# ---- 2. The preset inside the exported .cube opens in place of the LUT ----
run second quiet "$work/shot.tif" "$work/look.cube" "/Action:ExportLut:$work/again.cube" /Quit
[ "$code" = 0 ] && pass "the second run quit by itself with 0" || fail "the second run ended with '$code': $(tail -5 second.log)"
same=0
for p in "${points[@]}"; do
  a=$(probe look.cube $p)
  b=$(probe again.cube $p)
  if near "$a" "$b" 0.00001; then
    same=$((same + 1))
  else
    echo "info: $p: look.cube $a, again.cube $b"
  fi
done
[ "$same" = ${#points[@]} ] && pass "again.cube answers as look.cube at ${#points[@]} colours (within 1e-5)" ||
  fail "again.cube differs from look.cube at $((${#points[@]} - same)) colours"

# ---- 3. A .cube without a preset goes to the External LUT; /LutSize:8 exports 17 nodes ----
run third asks "$work/shot.tif" "$work/swap.cube" /LutSize:8 "/Action:ExportLut:$work/ext.cube" /Quit
[ "$code" = 0 ] && pass "the third run quit by itself with 0" || fail "the third run ended with '$code': $(tail -5 third.log)"
size=$(tr -d '\r' <ext.cube 2>/dev/null | awk '/^LUT_3D_SIZE/ { print $2 }')
[ "$size" = 17 ] && pass "/LutSize:8 exports 17 nodes a side" || fail "ext.cube size '$size'"
swapped=0
for p in "${points[@]}"; do
  read -r r g b <<<"$p"
  a=$(probe ext.cube $p)
  # On its way through the chain the External LUT's nodes next to the ends move by up to 0.007
  # (the grade at rest exports the exact identity): 0.01 still tells the swap from anything else.
  near "$a" "$g $b $r" 0.01 && swapped=$((swapped + 1))
  echo "info: $p: ext.cube $a, swap.cube $g $b $r"
done
[ "$swapped" = ${#points[@]} ] && pass "ext.cube swaps the channels as swap.cube (ociochecklut, ${#points[@]} colours)" ||
  fail "ext.cube is not swap.cube's transform at $((${#points[@]} - swapped)) colours"

[ -n "$shots" ] && cp -- *.log "$shots/" 2>/dev/null
echo "$failures failure(s)"
[ "$failures" = 0 ]
