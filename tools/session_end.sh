#!/usr/bin/env bash
# The session ends right after a change, in the real window (xdotool): the accent colour is
# picked on the Misc page and, as soon as the window shows it, the program is told to end as a
# logout tells it. The program is stopped from the moment the pick shows until the ending is on
# its way, so that the ending comes before the autosave's 750 ms however slow the machine.
# config.toml must hold the accent. The endings, each with a start of its own:
#   signals  SIGTERM and, at once, SIGHUP (what a logout sends a session's processes); under
#            Wine the end of the Windows session (tools/end_session.c), which ends the process
#            as soon as the window has answered;
#   display  (Linux) the X server goes away: an Xvfb of this check's own is killed.
# Usage: session_end.sh DISPLAY PROGRAM OUTDIR [wine]
set -uo pipefail
DISP=$1 PROG=$2 OUT=$3 RUNNER=${4:-}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$OUT"
TIMER=$OUT/click_timer
xlib() { local f; for f in /usr/lib/*/"$1"; do [ -e "$f" ] && { echo "$f"; return; }; done; echo "$1"; }
cc -O2 "$ROOT/tools/click_timer.c" -o "$TIMER" -lX11 "$(xlib libXtst.so.6)" "$(xlib libXext.so.6)" "$(xlib libXdamage.so.1)" ||
  { echo "FAIL: building the click timer failed"; exit 1; }
if [ -n "$RUNNER" ]; then
  x86_64-w64-mingw32-gcc -O2 -municode "$ROOT/tools/end_session.c" -o "$OUT/end_session.exe" ||
    { echo "FAIL: building the session's end failed"; exit 1; }
fi

# One start, a pick and the ending ENDING on display DISP; in a subshell of its own, which
# fails (exit 1) with a FAIL line.
one_ending() (
  ENDING=$1 DISP=$2 XVFB=${3:-}
  CASE=$OUT/$ENDING
  mkdir -p "$CASE"
  ENDER=
  on_fail() {
    xwd -id "$WID" -silent 2>/dev/null | /usr/bin/convert xwd:- "$CASE/failed.png" 2>/dev/null
    [ -n "$ENDER" ] && kill "$ENDER" 2>/dev/null
  }
  source "$ROOT/tools/window_session.sh"
  fail_case() { fail "($ENDING) $*"; }

  if [ -n "$RUNNER" ]; then
    winpath() { echo "Z:${1//\//\\}"; }
    rm -f "$CASE/ready" "$CASE/trigger" "$CASE/sending"
    $RUNNER "$OUT/end_session.exe" Quellmark "$(winpath "$CASE/ready")" "$(winpath "$CASE/trigger")" "$(winpath "$CASE/sending")" \
      >/dev/null 2>&1 </dev/null &
    ENDER=$!
  fi
  # The program's own process: the deepest first child of what was started.
  program_pid() { local p=$PID c; while c=$(pgrep -P "$p" | head -n1) && [ -n "$c" ]; do p=$c; done; echo "$p"; }
  display_gone() { ! kill -0 "$XVFB" 2>/dev/null; }

  continue_offline ending
  y=$(sidebar_y MISC) || fail_case "no sidebar entry MISC"
  xdotool mousemove --window "$WID" 46 "$y" click 1
  find_accent 20 $((y - 27)) 50 40 >/dev/null || fail_case "the Misc page did not open"

  [ -z "$RUNNER" ] || settled 60 test -e "$CASE/ready" || fail_case "the session's end found no window"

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
    [ "$t" != timeout ] || { kill -CONT "$prog"; fail_case "picking an accent changed nothing on screen"; }
    accent_in_file "$rgb" && { kill -CONT "$prog"; continue; }
    if [ "$ENDING" = display ]; then
      kill -TERM "$XVFB"
      settled 60 display_gone || { kill -CONT "$prog"; fail_case "the X server did not end"; }
    elif [ -n "$RUNNER" ]; then
      : >"$CASE/trigger"
      settled 60 test -e "$CASE/sending" || { kill -CONT "$prog"; fail_case "the session's end was not sent"; }
    else
      kill -TERM "$prog"
      kill -HUP "$prog"
    fi
    kill -CONT "$prog"
    picked=$rgb
    break
  done
  [ -n "$picked" ] || fail_case "every pick was saved before the session could end"
  settled 60 program_ended || fail_case "the program did not end with the session"
  wait "$PID" 2>/dev/null
  if [ -n "$RUNNER" ]; then wait "$ENDER" || fail_case "the window did not answer the session's end"; fi
  accent_in_file "$picked" || { cat "$SETTINGS/config.toml"; tail -n 5 "$TMP/out.log"; fail_case "config.toml does not hold the accent picked just before the session ended"; }
  echo "$ENDING: the session ended right after the accent was picked: config.toml holds it" | tee "$CASE/result.txt"
  finish
)

one_ending signals "$DISP" || exit 1
[ -z "$RUNNER" ] || exit 0

# A display of this check's own, for taking away (-displayfd: a number no other server has).
: >"$OUT/xvfb.display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$OUT/xvfb.display" >"$OUT/xvfb.log" 2>&1 &
XVFB=$!
trap 'kill "$XVFB" 2>/dev/null' EXIT
for ((end = SECONDS + 60; SECONDS < end; )); do
  [ -s "$OUT/xvfb.display" ] && break
  kill -0 "$XVFB" 2>/dev/null || break
  sleep 0.1
done
[ -s "$OUT/xvfb.display" ] || { echo "FAIL: the display's own Xvfb did not start"; tail -n 5 "$OUT/xvfb.log"; exit 1; }
one_ending display ":$(tr -dc 0-9 <"$OUT/xvfb.display")" "$XVFB"
