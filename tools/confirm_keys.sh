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

# Each input waits for the effect of the one before it, shown in the window.
click() { xdotool mousemove --window "$WID" "$1" "$2" click 1; }
shot() { xwd -id "$WID" -silent | /usr/bin/convert xwd:- "$OUT/$1.png"; }
DIALOG_TITLE="318 312 140 16"
# shellcheck disable=SC2086
dialog_open() { accent_in $DIALOG_TITLE >/dev/null; }
dialog_closed() { ! dialog_open; }
snapshot() { find "$SETTINGS/backups/cs2" -mindepth 1 -maxdepth 1 -name "*-$1" 2>/dev/null | head -n1; }
has_snapshot() { [ -n "$(snapshot "$1")" ]; }
no_snapshot() { [ -z "$(snapshot "$1")" ]; }
BACKUP_NAME_FIELD="113 131 342 16"

continue_offline keys

# Configs tab: two snapshots, "keep" and then "drop" (the newest is the first row).
click 46 483
find_accent 20 456 50 40 >/dev/null || fail "the Configs tab did not open"
# The empty field, without and with the keyboard: a backup's finish empties it.
# shellcheck disable=SC2086
EMPTY=$(region_print $BACKUP_NAME_FIELD)
for name in keep drop; do
  after_input "$BACKUP_NAME_FIELD" click 283 139 || fail "the snapshot name field did not take the click"
  # shellcheck disable=SC2086
  [ "$name" = keep ] && EMPTY_ACTIVE=$(region_print $BACKUP_NAME_FIELD)
  type_in "$BACKUP_NAME_FIELD" "$name" || fail "the snapshot name field did not show what was typed"
  # Enter in the name field backs up.
  xdotool key --window "$WID" Return
  settled 30 has_snapshot "$name" || fail "no snapshot \"$name\""
  settled 30 region_is "$BACKUP_NAME_FIELD" "$EMPTY" "$EMPTY_ACTIVE" || fail "the name field kept \"$name\" after the backup"
done
DELETE_X=984 DELETE_Y=140

# Escape cancels: both snapshots stay.
click $DELETE_X $DELETE_Y
settled 30 dialog_open || fail "the Delete dialog did not open"
shot delete-dialog
xdotool key --window "$WID" Escape
settled 30 dialog_closed || fail "Escape did not close the Delete dialog"
if ! has_snapshot drop || ! has_snapshot keep; then fail "Escape deleted a snapshot"; fi

# Enter confirms: "drop" goes, "keep" stays.
click $DELETE_X $DELETE_Y
settled 30 dialog_open || fail "the Delete dialog did not open again"
xdotool key --window "$WID" Return
settled 30 no_snapshot drop || fail "Enter did not delete the snapshot"
settled 30 dialog_closed || fail "the dialog stayed after Enter"
has_snapshot keep || fail "Enter deleted the other snapshot too"
shot after-delete
finish
echo "confirm keys passed"
