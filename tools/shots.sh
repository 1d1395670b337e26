#!/usr/bin/env bash
# Opens the real window on display $1 and saves one screenshot per tab into folder $3.
# Usage: [DPI=144] shots.sh DISPLAY SHOTS_PROGRAM OUTDIR [wine]
# With DPI the window opens at that many dots per inch: the display's Xft.dpi for the Linux
# program (give it a display of its own, started with -noreset to keep it), LogPixels of the Wine prefix for the Windows one.
set -uo pipefail
DISP=$1 PROG=$2 DIR=$3 RUNNER=${4:-}
PAGES=$(bash "$(dirname "$0")/pages.sh" | wc -l)
source "$(dirname "$0")/own_processes.sh"
TMP=$(mktemp -d)
WP=${WINEPREFIX:-$HOME/.wine}
rm -rf "$DIR"; mkdir -p "$DIR"
# Wine keeps the size of the screen it first saw in its server, and the window fits itself to
# the screen: a display of its own gets a server of its own, before and after.
restart_wine() { [ -n "$RUNNER" ] && [ -n "${DPI:-}" ] && { WINEPREFIX=$WP wineserver -k; WINEPREFIX=$WP wineserver -w; } >/dev/null 2>&1; }
restart_wine
if [ -n "${DPI:-}" ]; then
  if [ -n "$RUNNER" ]; then
    DISPLAY=$DISP WINEPREFIX=$WP $RUNNER reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$DPI" /f >/dev/null 2>&1 </dev/null
  else
    DISPLAY=$DISP xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t%s\n' "$DPI")"
  fi
fi
export DISPLAY=$DISP APPDATA=$TMP/appdata HOME=$TMP/home XDG_CONFIG_HOME=$TMP/home/.config XDG_DATA_HOME=$TMP/home/.local/share
mkdir -p "$APPDATA" "$HOME"
cd "$DIR" || exit 1
run=(); [ -n "$RUNNER" ] && run=("$RUNNER")
if check_no_game; then
  timeout -k 10 300 "${ALONE[@]}" "${run[@]}" "$PROG" </dev/null
  code=$?
else
  code=1
fi
if [ -n "${DPI:-}" ] && [ -n "$RUNNER" ]; then
  WINEPREFIX=$WP $RUNNER reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 </dev/null
fi
restart_wine
rm -rf "$TMP"
n=$(find . -maxdepth 1 -name 'shot-tab-*.png' | wc -l)
echo "exit $code, $n screenshots of $PAGES pages in $DIR"
[ "$code" -eq 0 ] && [ "$PAGES" -gt 0 ] && [ "$n" -eq "$PAGES" ]
