#!/usr/bin/env bash
# Two starts on one settings folder, in the real window (xdotool): the first picks an accent
# and saves it; another window (xlogo; under Wine Notepad) takes the focus; a second start then ends by itself,
# soon, with status 0, having written nothing, while the first runs on and has the focus back.
# Closed, the first leaves its accent in config.toml. An update's new version (--updated-from),
# started while the first runs, waits without a window until the first is closed by its close
# button, and then opens.
# Usage: single_copy.sh DISPLAY PROGRAM OUTDIR [wine]
set -uo pipefail
DISP=$1 PROG=$2 OUT=$3 RUNNER=${4:-}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$OUT"
LOGO=
on_fail() {
  xwd -root -silent 2>/dev/null | /usr/bin/convert xwd:- "$OUT/failed.png" 2>/dev/null
  [ -n "$LOGO" ] && kill "$LOGO" 2>/dev/null
  [ -n "${SECOND:-}" ] && { stop_program "$SECOND"; tail -n 5 "$TMP/second.log"; }
  [ -n "${UPDATED:-}" ] && stop_program "$UPDATED"
}
source "$ROOT/tools/window_session.sh"

accent_in_file() { tr -d ' \n' <"$SETTINGS/config.toml" 2>/dev/null | grep -q "accent=\[$1,\?\]"; }
continue_offline first
y=$(sidebar_y MISC) || fail "no sidebar entry MISC"
xdotool mousemove --window "$WID" 46 "$y" click 1
find_accent 20 $((y - 27)) 50 40 >/dev/null || fail "the Misc page did not open"
# The third accent swatch (Red), saved by the autosave.
xdotool mousemove --window "$WID" $((124 + 28 * 3)) 98 click 1
settled 60 accent_in_file 220,60,60 || fail "the first copy did not save the accent it picked"
before=$(sha256sum "$SETTINGS/config.toml")

# The other window: under Wine one of Windows' own (Notepad), and the foreground as Windows
# has it (tools/foreground.c): without a window manager Wine moves no X focus for it.
if [ -n "$RUNNER" ]; then
  x86_64-w64-mingw32-gcc -O2 -municode "$ROOT/tools/foreground.c" -o "$OUT/foreground.exe" || fail "building the foreground reader failed"
  $RUNNER notepad >/dev/null 2>&1 </dev/null &
  LOGO=$!
  logo_window() { LOGO_WID=$(xdotool search --name ' - Notepad$' 2>/dev/null | head -n1); [ -n "$LOGO_WID" ]; }
  focused_on() { [ "$($RUNNER "$OUT/foreground.exe" 2>/dev/null </dev/null | tr -d '\r')" = "$2" ]; }
else
  xlogo -title "other-$$" >/dev/null 2>&1 </dev/null &
  LOGO=$!
  logo_window() { LOGO_WID=$(xdotool search --name "^other-$$\$" 2>/dev/null | head -n1); [ -n "$LOGO_WID" ]; }
  focused_on() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
fi
settled 60 logo_window || fail "the other window did not open"
xdotool windowfocus "$LOGO_WID" 2>/dev/null
settled 60 focused_on "$LOGO_WID" "$(xdotool getwindowname "$LOGO_WID" 2>/dev/null)" || fail "the other window did not take the focus"

"${ALONE[@]}" ${RUNNER:+"$RUNNER"} "$PROG" >"$TMP/second.log" 2>&1 </dev/null &
SECOND=$!
second_ended() { ! kill -0 "$SECOND" 2>/dev/null; }
settled 60 second_ended || fail "the second start did not end"
wait "$SECOND"; code=$?; SECOND=
[ "$code" -eq 0 ] || { cat "$TMP/second.log"; fail "the second start ended with status $code"; }
kill -0 "$PID" 2>/dev/null || fail "the first copy ended with the second start"
settled 60 focused_on "$WID" Quellmark || fail "the first window did not come forward"
[ "$(sha256sum "$SETTINGS/config.toml")" = "$before" ] || fail "the second start wrote config.toml"
kill "$LOGO" 2>/dev/null; LOGO=

# An update's hand-over: the new version, started while the first runs, waits for it (no
# window of its own) and opens once the first has been closed by its close button.
"${ALONE[@]}" ${RUNNER:+"$RUNNER"} "$PROG" --updated-from=0.0.1 >"$TMP/updated.log" 2>&1 </dev/null &
UPDATED=$!
updated_ended() { ! kill -0 "$UPDATED" 2>/dev/null; }
if [ -z "$RUNNER" ]; then
  # Waiting shows on Linux: the new copy has the settings folder open for its lock.
  descendants() { local c; for c in $(pgrep -P "$1"); do echo "$c"; descendants "$c"; done; }
  waiting() {
    local p
    for p in $(descendants "$UPDATED"); do
      find "/proc/$p/fd" -lname "$SETTINGS" 2>/dev/null | grep -q . && return 0
    done
    return 1
  }
  settled 60 eval 'updated_ended || waiting'
  waiting || { cat "$TMP/updated.log"; fail "the new version did not wait for the settings folder"; }
fi
updated_ended && { cat "$TMP/updated.log"; fail "the new version ended while the first runs"; }
[ "$(xdotool search --name '^Quellmark$' 2>/dev/null | wc -l)" -eq 1 ] || fail "the new version opened a window while the first runs"
xdotool mousemove --window "$WID" 1035 23 click 1
settled 60 program_ended || fail "the first copy did not close by its close button"
accent_in_file 220,60,60 || { cat "$SETTINGS/config.toml"; fail "config.toml lost the first copy's accent"; }
NEW=
new_window() { updated_ended || { NEW=$(xdotool search --name '^Quellmark$' 2>/dev/null | head -n1); [ -n "$NEW" ]; }; }
settled 120 new_window
[ -n "$NEW" ] || { cat "$TMP/updated.log"; fail "the new version did not open once the first had closed"; }
updated_ended && fail "the new version ended after opening"
stop_program "$UPDATED"
settled 60 updated_ended || fail "the new version did not end"
accent_in_file 220,60,60 || { cat "$SETTINGS/config.toml"; fail "config.toml lost the accent after the new version"; }
echo "a second start ended at once and brought the first window forward; an update's new version waited for the first to close and opened; config.toml holds the first's accent" | tee "$OUT/result.txt"
finish
