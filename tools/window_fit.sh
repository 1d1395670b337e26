#!/usr/bin/env bash
# Opens the real window at 120 dpi on a 1366 x 768 screen (the common laptop panel at 125 %)
# and checks that it lies wholly on the screen and is at least 1060 pixels wide.
# Starts its own Xvfb on a display number the server picks free. For the Linux program the display's Xft.dpi is 120; for the
# Windows one (RUNNER wine) LogPixels of the Wine prefix is 120 for the run; the prefix's Wine
# server is ended before and after, since it keeps the screen it first saw.
# Usage: window_fit.sh PROGRAM [wine]
set -uo pipefail
PROG=$1 RUNNER=${2:-}
source "$(dirname "$0")/own_processes.sh"
W=1366 H=768
TMP=$(mktemp -d)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/tools/window_input.sh" "$TMP" || { rm -rf "$TMP"; exit 1; }
Xvfb -displayfd 3 -screen 0 ${W}x${H}x24 -nolisten tcp -noreset 3>"$TMP/display" >/dev/null 2>&1 &
XPID=$!
for _ in $(seq 1 600); do [ -s "$TMP/display" ] && break; kill -0 "$XPID" 2>/dev/null || break; sleep 0.1; done
[ -s "$TMP/display" ] || { echo "Xvfb did not start"; exit 1; }
DISP=:$(tr -dc 0-9 <"$TMP/display")
export DISPLAY=$DISP APPDATA=$TMP/appdata HOME=$TMP/home XDG_CONFIG_HOME=$TMP/home/.config XDG_DATA_HOME=$TMP/home/.local/share
mkdir -p "$APPDATA" "$HOME"
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
SETTINGS=$APPDATA/Quellmark
[ -n "$RUNNER" ] && SETTINGS=${WINEPREFIX:-$HOME/.wine}/drive_c/users/$(id -un)/AppData/Roaming/Quellmark
mkdir -p "$SETTINGS"
printf '[online]\napi_url = "http://127.0.0.1:9/api"\nupdate_url = "http://127.0.0.1:9/latest.json"\nauto_check_updates = false\n' >"$SETTINGS/config.toml"
if [ -n "$RUNNER" ]; then
  # Wine keeps the screen's size and dpi in its server: a server of this display and dpi alone.
  wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1
  $RUNNER reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 120 /f >/dev/null 2>&1 </dev/null
else
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t120\n')"
fi
check_no_game || { kill "$XPID"; rm -rf "$TMP"; exit 1; }
"${ALONE[@]}" ${RUNNER:+"$RUNNER"} "$PROG" >"$TMP/out.log" 2>&1 </dev/null &
PID=$!
finish() {
  stop_program "$PID"; wait "$PID" 2>/dev/null
  if [ -n "$RUNNER" ]; then
    $RUNNER reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 </dev/null
    wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1
  fi
  kill "$XPID" 2>/dev/null; wait "$XPID" 2>/dev/null
  rm -rf "$TMP"
}

# The window's place and size: "id x y width height" of the largest mapped window named Quellmark.
geometry() {
  local id best="" area=0
  for id in $(xdotool search --onlyvisible --name '^Quellmark$' 2>/dev/null); do
    read -r x y w h < <(xwininfo -id "$id" 2>/dev/null | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
      /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
    [ -n "${h:-}" ] && [ $((w * h)) -gt $area ] && { area=$((w * h)); best="$id $x $y $w $h"; }
  done
  echo "$best"
}

# Waits, up to two minutes, for the window to be drawn (the title's "mark" in the accent, at
# any scale: it is sized before it shows) and then found at the same place twice in a row;
# the program's end stops the wait.
last='' ok=0
placed() {
  kill -0 "$PID" 2>/dev/null || return 0
  local g
  g=$(geometry)
  [ -n "$g" ] || return 1
  WID=${g%% *}
  accent_in 40 8 100 40 >/dev/null || return 1
  [ "$g" = "$last" ] && return 0
  last=$g
  return 1
}
if settled 120 placed && kill -0 "$PID" 2>/dev/null; then
  read -r _ x y w h <<<"$last"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le $W ] && [ $((y + h)) -le $H ] && [ "$w" -ge 1060 ] && ok=1
  last="$x $y $w $h"
fi
echo "window at ${last:-nowhere} (x y width height) on a ${W} x ${H} screen at 120 dpi"
if [ $ok -ne 1 ]; then
  kill -0 "$PID" 2>/dev/null || { echo "the program exited:"; cat "$TMP/out.log"; }
  finish; echo "FAIL: the window does not lie wholly on the screen at 1060 pixels wide or more"; exit 1
fi
finish
echo "window fits"
