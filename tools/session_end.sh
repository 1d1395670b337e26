#!/usr/bin/env bash
# The session ends right after a change, in the real window (xdotool): the accent colour is
# picked on the Misc page and, as soon as the window shows it, the program is told to end as a
# logout tells it: SIGTERM on Linux; under Wine the end of the Windows session
# (tools/end_session.c), which ends the process as soon as the window has answered. The program
# is stopped from the moment the pick shows until the ending is on its way, so that the ending
# comes before the autosave's 750 ms however slow the machine. config.toml must hold the accent.
# Usage: session_end.sh DISPLAY PROGRAM OUTDIR [wine]
set -uo pipefail
DISP=$1 PROG=$2 OUT=$3 RUNNER=${4:-}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$OUT"
ENDER=
on_fail() {
  xwd -id "$WID" -silent 2>/dev/null | /usr/bin/convert xwd:- "$OUT/failed.png" 2>/dev/null
  [ -n "$ENDER" ] && kill "$ENDER" 2>/dev/null
}
source "$ROOT/tools/window_session.sh"

click() { xdotool mousemove --window "$WID" "$1" "$2" click 1; }
TIMER=$OUT/click_timer
xlib() { local f; for f in /usr/lib/*/"$1"; do [ -e "$f" ] && { echo "$f"; return; }; done; echo "$1"; }
cc -O2 "$ROOT/tools/click_timer.c" -o "$TIMER" -lX11 "$(xlib libXtst.so.6)" "$(xlib libXext.so.6)" "$(xlib libXdamage.so.1)" ||
  fail "building the click timer failed"
if [ -n "$RUNNER" ]; then
  x86_64-w64-mingw32-gcc -O2 -municode "$ROOT/tools/end_session.c" -o "$OUT/end_session.exe" ||
    fail "building the session's end failed"
  winpath() { echo "Z:${1//\//\\}"; }
  rm -f "$OUT/ready" "$OUT/trigger" "$OUT/sending"
  $RUNNER "$OUT/end_session.exe" Quellmark "$(winpath "$OUT/ready")" "$(winpath "$OUT/trigger")" "$(winpath "$OUT/sending")" \
    >/dev/null 2>&1 </dev/null &
  ENDER=$!
fi
# The program's own process: the deepest first child of what was started.
program_pid() { local p=$PID c; while c=$(pgrep -P "$p" | head -n1) && [ -n "$c" ]; do p=$c; done; echo "$p"; }

continue_offline ending
y=$(sidebar_y MISC) || fail "no sidebar entry MISC"
click 46 "$y"
find_accent 20 $((y - 27)) 50 40 >/dev/null || fail "the Misc page did not open"

[ -z "$RUNNER" ] || settled 60 test -e "$OUT/ready" || fail "the session's end found no window"

# The accent swatches, 28 px apart from Cyan's: one is picked and, once the title shows it, the
# program is stopped. Should the autosave have written the pick by then (a very slow machine),
# it goes on and the next swatch is tried: the check is of what only the ending can have saved.
accent_in_file() { tr -d ' \n' <"$SETTINGS/config.toml" 2>/dev/null | grep -q "accent=\[$1,\?\]"; }
prog=$(program_pid)
picked=
for swatch in "1 55,177,218" "2 204,70,205" "3 220,60,60" "4 235,140,30" "5 140,100,240"; do
  read -r n rgb <<<"$swatch"
  t=$("$TIMER" "$WID" $((124 + 28 * n)) 98 20000 50 12 40 20)
  kill -STOP "$prog"
  [ "$t" != timeout ] || { kill -CONT "$prog"; fail "picking an accent changed nothing on screen"; }
  accent_in_file "$rgb" && { kill -CONT "$prog"; continue; }
  if [ -n "$RUNNER" ]; then
    : >"$OUT/trigger"
    settled 60 test -e "$OUT/sending" || { kill -CONT "$prog"; fail "the session's end was not sent"; }
  else
    kill -TERM "$prog"
  fi
  kill -CONT "$prog"
  picked=$rgb
  break
done
[ -n "$picked" ] || fail "every pick was saved before the session could end"
settled 60 program_ended || fail "the program did not end with the session"
wait "$PID" 2>/dev/null
if [ -n "$RUNNER" ]; then wait "$ENDER" || fail "the window did not answer the session's end"; fi
accent_in_file "$picked" || { cat "$SETTINGS/config.toml"; fail "config.toml does not hold the accent picked just before the session ended"; }
echo "the session ended right after the accent was picked: config.toml holds it" | tee "$OUT/result.txt"
finish
