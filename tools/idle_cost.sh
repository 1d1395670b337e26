#!/usr/bin/env bash
# Measures the CPU share of one core that a program takes while its window sits idle
# under Xvfb. Usage: idle_cost.sh PROGRAM [SECONDS] [unfocused]   (prints the percentage)
# It starts on the sign-in page, whose user name field has the keyboard; "unfocused" first
# clicks an empty part of the page.
set -euo pipefail
PROG=$1 SECS=${2:-30}
TMP=$(mktemp -d)
PID=
# Xvfb picks a free display number itself and writes it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$TMP/display" >/dev/null 2>&1 & XPID=$!
trap 'kill $XPID 2>/dev/null; [ -z "$PID" ] || kill "$PID" 2>/dev/null; rm -rf "$TMP"' EXIT
for _ in $(seq 600); do [ -s "$TMP/display" ] && break; sleep 0.1; done
[ -s "$TMP/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISP=:$(tr -dc 0-9 <"$TMP/display")
mkdir -p "$TMP/appdata/Quellmark"
printf '[online]\napi_url = "http://127.0.0.1:9/api"\nupdate_url = "http://127.0.0.1:9/latest.json"\nauto_check_updates = false\n' >"$TMP/appdata/Quellmark/config.toml"
DISPLAY=$DISP APPDATA=$TMP/appdata HOME=$TMP "$PROG" >/dev/null 2>&1 & PID=$!
sleep 5   # start-up is not idle time
if [ "${3:-}" = unfocused ]; then
  DISPLAY=$DISP xdotool mousemove --window "$(DISPLAY=$DISP xdotool search --name '^Quellmark$' | head -n1)" 200 600 click 1
  sleep 1
fi
ticks() { awk '{print $14 + $15}' /proc/$PID/stat; }
HZ=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep "$SECS"
t1=$(ticks); s1=$(date +%s.%N)
python3 -c "print(f'{($t1-$t0)/$HZ/($s1-$s0)*100:.2f}% of one core over {$s1-$s0:.0f} s')"
