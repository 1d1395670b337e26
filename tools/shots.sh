#!/usr/bin/env bash
# Opens the real window on display $1 and saves one screenshot per tab into folder $3.
# Usage: shots.sh DISPLAY SHOTS_PROGRAM OUTDIR [wine]
set -uo pipefail
DISP=$1 PROG=$2 DIR=$3 RUNNER=${4:-}
TMP=$(mktemp -d)
rm -rf "$DIR"; mkdir -p "$DIR"
export DISPLAY=$DISP APPDATA=$TMP/appdata HOME=$TMP/home XDG_CONFIG_HOME=$TMP/home/.config XDG_DATA_HOME=$TMP/home/.local/share
mkdir -p "$APPDATA" "$HOME"
cd "$DIR" || exit 1
timeout 120 $RUNNER "$PROG" </dev/null
code=$?
rm -rf "$TMP"
n=$(ls shot-tab-*.png 2>/dev/null | wc -l)
echo "exit $code, $n screenshots in $DIR"
[ "$code" -eq 0 ] && [ "$n" -eq 8 ]
