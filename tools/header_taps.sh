#!/usr/bin/env bash
# Quick taps on the header in the real window (xdotool): 20 times a press and its release back
# to back, as a touchpad's tap sends them, each followed by pointer moves with no button held.
# The window must stay where it is every time; a press held and moved still drags it. After each move the test waits until the window
# shows that it has handled it (the close button lit under the pointer, then dark again), so a
# loaded machine only makes it wait longer.
# Usage: header_taps.sh DISPLAY PROGRAM OUTDIR [wine]
set -uo pipefail
DISP=$1 PROG=$2 OUT=$3 RUNNER=${4:-}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
TAPS=20
mkdir -p "$OUT"
on_fail() { xwd -root -silent | /usr/bin/convert xwd:- "$OUT/failed.png" 2>/dev/null; }
source "$ROOT/tools/window_session.sh"

# The window's top-left corner on the screen: "x y".
position() { xdotool getwindowgeometry "$WID" 2>/dev/null | sed -n 's/^ *Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p'; }
# True when the close button (24 x 20 at 1023,13 in the window) shows its hovered red.
close_lit() {
  xwd -id "$WID" -silent 2>/dev/null | /usr/bin/convert xwd:- -crop 24x20+1023+13 txt:- 2>/dev/null |
    awk -F'[(,)]' '/^[0-9]/ && $3 > 200 && $4 < 120 && $5 < 120 { lit = 1 } END { exit !lit }'
}
moved() { [ "$(position)" != "$START" ]; }
# Waits until the window has moved, or shows the close button lit (when $1 is "lit") or dark.
handled() {
  if [ "$1" = lit ]; then settled 60 eval 'moved || close_lit'; else settled 60 eval 'moved || ! close_lit'; fi
}

START=$(position)
[ -n "$START" ] || fail "the window's position could not be read"
read -r X0 Y0 <<<"$START"
# Each tap on the header beside the title, then the pointer over the page and on to where the
# close button was: onto it after odd taps, off it after even ones. A window left dragging by a
# tap follows the moves of the next one, or the last move.
for i in $(seq 1 $((TAPS + 1))); do
  to="$((X0 + 1035)) $((Y0 + 23))" state=lit
  [ $((i % 2)) -eq 0 ] && to="$((X0 + 600)) $((Y0 + 400))" state=dark
  if [ "$i" -le "$TAPS" ]; then
    # shellcheck disable=SC2086
    xdotool mousemove $((X0 + 150)) $((Y0 + 20)) mousedown 1 mouseup 1 mousemove $((X0 + 300 + i)) $((Y0 + 300)) mousemove $to
  else
    # shellcheck disable=SC2086
    xdotool mousemove $((X0 + 300)) $((Y0 + 300)) mousemove $to
  fi
  handled "$state" || fail "tap $i: the window showed no sign of the pointer's moves"
  moved && fail "after tap $((i - (i > TAPS))): the window followed the pointer to $(position) from $START"
done
# A press held while the pointer moves drags the window along.
xdotool mousemove $((X0 + 150)) $((Y0 + 20)) mousedown 1 mousemove $((X0 + 170)) $((Y0 + 30)) mousemove $((X0 + 190)) $((Y0 + 50))
dragged=$(settled 60 eval '[ "$(position)" = "$((X0 + 40)) $((Y0 + 30))" ]' && echo yes)
xdotool mouseup 1
[ -n "$dragged" ] || fail "a held press did not drag the window (at $(position) from $START)"
echo "$TAPS taps on the header: the window stayed at $START; a held press dragged it" | tee "$OUT/result.txt"
finish
