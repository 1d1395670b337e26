#!/usr/bin/env bash
# Opens the real window on display $1, takes a screenshot into $3 and closes it again.
# Usage: smoke.sh DISPLAY PROGRAM SHOT.png [wine]
set -uo pipefail
DISP=$1 PROG=$2 SHOT=$3 RUNNER=${4:-}
source "$(dirname "$0")/own_processes.sh"
check_no_game || exit 1
TMP=$(mktemp -d)
export DISPLAY=$DISP APPDATA=$TMP/appdata HOME=$TMP/home XDG_CONFIG_HOME=$TMP/home/.config XDG_DATA_HOME=$TMP/home/.local/share
mkdir -p "$APPDATA" "$HOME"
# No update check or cloud call may leave the machine: point both at a closed local port.
SETTINGS=$APPDATA/Quellmark
# Wine gives the program the prefix's own application-data folder.
[ -n "$RUNNER" ] && SETTINGS=${WINEPREFIX:-$HOME/.wine}/drive_c/users/$(id -un)/AppData/Roaming/Quellmark
mkdir -p "$SETTINGS"
printf '[online]\napi_url = "http://127.0.0.1:9/api"\nupdate_url = "http://127.0.0.1:9/latest.json"\nauto_check_updates = false\n' >"$SETTINGS/config.toml"
"${ALONE[@]}" ${RUNNER:+"$RUNNER"} "$PROG" >"$TMP/out.log" 2>&1 </dev/null &
PID=$!
# Waits for the window, then until it is drawn (more than a handful of colours), two minutes
# at most: a start under Wine on a busy machine takes its time.
WID='' drawn=0
for ((end = SECONDS + 120; SECONDS < end; )); do
  kill -0 "$PID" 2>/dev/null || break
  [ -n "$WID" ] || WID=$(xdotool search --name '^Quellmark$' 2>/dev/null | head -n1)
  if [ -n "$WID" ]; then
    colours=$(xwd -id "$WID" -silent 2>/dev/null | /usr/bin/convert xwd:- -format %k info: 2>/dev/null)
    [ "${colours:-0}" -gt 16 ] && { drawn=1; break; }
  fi
  sleep 0.2
done
if ! kill -0 "$PID" 2>/dev/null; then
  echo "the program exited early:"; cat "$TMP/out.log"; rm -rf "$TMP"; exit 1
fi
[ "$drawn" = 1 ] || { echo "the window was not drawn within two minutes"; stop_program "$PID"; rm -rf "$TMP"; exit 1; }
xwd -root -silent -display "$DISP" | /usr/bin/convert xwd:- "$SHOT"
ok=$?
stop_program "$PID"
wait "$PID" 2>/dev/null
rm -rf "$TMP"
[ $ok -eq 0 ] && [ -s "$SHOT" ] && echo "screenshot: $SHOT"
