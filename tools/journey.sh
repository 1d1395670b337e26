#!/usr/bin/env bash
# A new user's journey in the real window, by mouse and keyboard (xdotool): start without
# settings of one's own, fail a sign-in against a closed port, continue offline, switch tabs,
# pick another accent colour, close. Checks the settings file written and prints the time from
# each click to the window's change. Usage: journey.sh DISPLAY PROGRAM OUTDIR [wine]
set -uo pipefail
DISP=$1 PROG=$2 OUT=$3 RUNNER=${4:-}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$OUT"; : >"$OUT/times.txt"
TIMER=$OUT/click_timer
cc -O2 "$ROOT/tools/click_timer.c" -o "$TIMER" -lX11 "$(ls /usr/lib/*/libXtst.so.6 | head -n1)" || exit 1
TMP=$(mktemp -d)
export DISPLAY=$DISP APPDATA=$TMP/appdata HOME=$TMP/home XDG_CONFIG_HOME=$TMP/home/.config XDG_DATA_HOME=$TMP/home/.local/share
mkdir -p "$APPDATA" "$HOME"
SETTINGS=$APPDATA/Quellmark
[ -n "$RUNNER" ] && SETTINGS=${WINEPREFIX:-$HOME/.wine}/drive_c/users/$(id -un)/AppData/Roaming/Quellmark
rm -rf "$SETTINGS"; mkdir -p "$SETTINGS"
# Only the server addresses are set, to a closed local port: nothing may leave the machine.
printf '[online]\napi_url = "http://127.0.0.1:9/api"\nupdate_url = "http://127.0.0.1:9/latest.json"\nauto_check_updates = false\n' >"$SETTINGS/config.toml"
$RUNNER "$PROG" >"$TMP/out.log" 2>&1 </dev/null &
PID=$!
fail() { echo "FAIL: $*"; kill "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; rm -rf "$TMP"; exit 1; }

WID=
for _ in $(seq 1 150); do
  WID=$(xdotool search --name '^Quellmark$' 2>/dev/null | head -n1) && [ -n "$WID" ] && break
  sleep 0.2
done
[ -n "$WID" ] || fail "no window"
sleep 2
xdotool windowfocus --sync "$WID" 2>/dev/null || true

# Clicks at a point of the window (positions as laid out at its default size) and records
# how long the window took to show the click's effect.
click() {  # name x y
  local t; t=$("$TIMER" "$WID" "$2" "$3" 3000)
  echo "$1 $t" >>"$OUT/times.txt"
  [ "$t" != timeout ] || fail "the click on $1 changed nothing on screen"
}
shot() { xwd -id "$WID" -silent | /usr/bin/convert xwd:- "$OUT/$1.png"; }

# Sign-in page: the user name field has the keyboard at start.
xdotool type --delay 20 journey
click "password field" 530 295
xdotool type --delay 20 secret123
click "SIGN IN" 492 343
# The refusal comes from the job: wait for the "Continue offline" link (accent coloured).
link=
for _ in $(seq 1 50); do
  sleep 0.2
  link=$(xwd -id "$WID" -silent | /usr/bin/convert xwd:- -crop 500x140+300+355 txt:- 2>/dev/null | python3 -c '
import re, sys
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if m and int(m[4]) > 140 and int(m[3]) < 180 and int(m[5]) < 80:
        print(f"{m[1]},{m[2]}"); break')
  [ -n "$link" ] && break
done
shot signin-failed
[ -n "$link" ] || fail "no way to continue offline after the failed sign-in"
click "Continue offline" $((300 + ${link%,*} + 20)) $((355 + ${link#*,} + 4))

# Tabs, by the sidebar: 20 switches.
rows=(1 2 3 4 5 6 0 1 2 3 4 5 6 0 1 2 3 4 5 7)
names=(CROSSHAIR BINDS SCRIPTS SERVERS CLOUD VISUALS CONFIGS MISC)
for r in "${rows[@]}"; do click "tab ${names[$r]}" 46 $((87 + 66 * r)); done
shot misc
click "accent Cyan" 152 98
shot misc-cyan

# Close with the window's own button; the program saves and ends.
xdotool mousemove --window "$WID" 1035 23 click 1
for _ in $(seq 1 50); do kill -0 "$PID" 2>/dev/null || break; sleep 0.2; done
kill -0 "$PID" 2>/dev/null && fail "the window did not close"
wait "$PID" 2>/dev/null
tr -d ' \n' <"$SETTINGS/config.toml" | grep -q 'accent=\[55,177,218,\?\]' ||
  { cat "$SETTINGS/config.toml"; fail "config.toml does not hold the new accent"; }
grep -q 'api_url = "http://127.0.0.1:9/api"' "$SETTINGS/config.toml" || fail "config.toml lost the server address"
rm -rf "$TMP"

python3 - "$OUT/times.txt" <<'EOF'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
ms = [float(r[-1]) for r in rows]
tabs = [float(r[-1]) for r in rows if r[0] == "tab"]
print(f"{len(ms)} clicks: median {statistics.median(ms):.1f} ms, max {max(ms):.1f} ms")
print(f"{len(tabs)} tab switches: median {statistics.median(tabs):.1f} ms, max {max(tabs):.1f} ms")
EOF
echo "journey passed"
