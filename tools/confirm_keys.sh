#!/usr/bin/env bash
# The keyboard answers a confirmation in the real window (xdotool): a snapshot's "Delete"
# dialog cancelled with Escape keeps the snapshot, one confirmed with Enter deletes it. The
# keys are tapped as xdotool taps them, press and release at once.
# Usage: confirm_keys.sh DISPLAY PROGRAM OUTDIR [wine]
set -uo pipefail
DISP=$1 PROG=$2 OUT=$3 RUNNER=${4:-}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$OUT"
on_fail() { shot failed 2>/dev/null; }
source "$ROOT/tools/window_session.sh"

click() { xdotool mousemove --window "$WID" "$1" "$2" click 1; }
shot() { xwd -id "$WID" -silent | /usr/bin/convert xwd:- "$OUT/$1.png"; }
# Waits up to about 30 s for a command to succeed.
DIALOG_TITLE=(318 312 140 16)
dialog_open() { find_accent "${DIALOG_TITLE[@]}" >/dev/null; }
dialog_closed() { ! dialog_open_once; }
dialog_open_once() {
  xwd -id "$WID" -silent 2>/dev/null | /usr/bin/convert xwd:- -crop "140x16+318+312" txt:- 2>/dev/null | python3 -c '
import re, sys
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if m and int(m[4]) > 140 and int(m[3]) < 180 and int(m[5]) < 80: sys.exit(0)
sys.exit(1)'
}
snapshot() { find "$SETTINGS/backups/cs2" -mindepth 1 -maxdepth 1 -name "*-$1" 2>/dev/null | head -n1; }
has_snapshot() { [ -n "$(snapshot "$1")" ]; }
no_snapshot() { [ -z "$(snapshot "$1")" ]; }

continue_offline keys

# Configs tab: two snapshots, "keep" and then "drop" (the newest is the first row).
click 46 483
find_accent 20 456 50 40 >/dev/null || fail "the Configs tab did not open"
for name in keep drop; do
  click 283 113
  xdotool type --delay 20 "$name"
  # Enter in the name field backs up: keys stay in order with the typing, where a click could
  # overtake the last letters on a busy machine.
  xdotool key --window "$WID" Return
  settled 30 has_snapshot "$name" || fail "no snapshot \"$name\""
done
DELETE_X=984 DELETE_Y=140

# Escape cancels: both snapshots stay.
click $DELETE_X $DELETE_Y
settled 30 dialog_open_once || fail "the Delete dialog did not open"
shot delete-dialog
xdotool key --window "$WID" Escape
settled 30 dialog_closed || fail "Escape did not close the Delete dialog"
if ! has_snapshot drop || ! has_snapshot keep; then fail "Escape deleted a snapshot"; fi

# Enter confirms: "drop" goes, "keep" stays.
click $DELETE_X $DELETE_Y
settled 30 dialog_open_once || fail "the Delete dialog did not open again"
xdotool key --window "$WID" Return
settled 30 no_snapshot drop || fail "Enter did not delete the snapshot"
settled 30 dialog_closed || fail "the dialog stayed after Enter"
has_snapshot keep || fail "Enter deleted the other snapshot too"
shot after-delete
finish
echo "confirm keys passed"
