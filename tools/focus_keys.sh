#!/usr/bin/env bash
# The focus order in the real window (xdotool): Tab walks the sign-in form to SIGN IN; on the
# Configs tab, Tab then Space from the snapshot name field makes a snapshot; on the Crosshair
# tab, arrow and Tab moves from named controls land on the control next in the page's order
# (the focus outline, in the accent colour, shows where); on the Binds tab the outline rings a
# key cap whole, and Enter then Tab goes from a key to its Command field.
# Usage: focus_keys.sh DISPLAY PROGRAM OUTDIR [wine]
set -uo pipefail
DISP=$1 PROG=$2 OUT=$3 RUNNER=${4:-}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$OUT"
on_fail() { shot failed 2>/dev/null; }
source "$ROOT/tools/window_session.sh"

# Each input waits for the effect of the one before it, shown in the window: a click that
# has not been taken yet cannot be overtaken by the keys after it, nor by the pointer's move
# off the page (which keeps tooltips off the controls).
click() { xdotool mousemove --window "$WID" "$1" "$2" click 1; }
away() { xdotool mousemove --window "$WID" 1045 712; }
key() { xdotool key --window "$WID" "$@"; }
shot() { xwd -id "$WID" -silent | /usr/bin/convert xwd:- "$OUT/$1.png"; }
snapshot() { find "$SETTINGS/backups/cs2" -mindepth 1 -maxdepth 1 -name "*-$1" 2>/dev/null | head -n1; }
has_snapshot() { [ -n "$(snapshot "$1")" ]; }

# True when the focus outline (accent pixels in the 2 px band just above a control) shows
# around the control at x y w h, in the window as it is now.
outlined() { accent_in $(($1 + 4)) $(($2 - 3)) $(($3 - 8)) 2 >/dev/null; }
# True when the focus outline rings the control at x y w h: accent pixels in each 4 px band
# just outside its four sides.
ringed() {
  accent_in $(($1 + 4)) $(($2 - 4)) $(($3 - 8)) 4 >/dev/null && accent_in $(($1 + 4)) $(($2 + $4)) $(($3 - 8)) 4 >/dev/null &&
    accent_in $(($1 - 4)) $(($2 + 4)) 4 $(($4 - 8)) >/dev/null && accent_in $(($1 + $3)) $(($2 + 4)) 4 $(($4 - 8)) >/dev/null
}

# The region (x y w h) that holds both controls given (x y w h each) and the bands around them.
span() {
  local x=$(($1 < $5 ? $1 : $5)) y=$(($2 < $6 ? $2 : $6)) r=$(($1 + $3 > $5 + $7 ? $1 + $3 : $5 + $7))
  local b=$(($2 + $4 > $6 + $8 ? $2 + $4 : $6 + $8))
  echo $((x - 4)) $((y - 4)) $((r - x + 8)) $((b - y + 8))
}
# True when the region shows the same picture in two reads a moment apart: no frame was being
# copied into it meanwhile.
still() {
  local first
  first=$(region_print "$@")
  sleep 0.3
  [ "$(region_print "$@")" = "$first" ]
}

NAME_FIELD="362 255 336 17" PASSWORD_FIELD="362 291 336 17" BELOW_PASSWORD="352 311 358 54"
BACKUP_NAME_FIELD="113 131 342 16"
# Sign-in page: the name field has the keys; Tab goes on to the password, "Remember me" and
# SIGN IN, where Space signs in (and fails against the closed port).
type_in "$NAME_FIELD" keys || fail "the user name field did not show what was typed"
after_input "$PASSWORD_FIELD" key Tab || fail "Tab from the user name did not reach the password field"
type_in "$PASSWORD_FIELD" secret123 || fail "the password field did not show what was typed"
after_input "$BELOW_PASSWORD" key Tab || fail "Tab from the password field showed nothing below it"
after_input "$BELOW_PASSWORD" key Tab || fail "the second Tab from the password field showed nothing below it"
key space
# The way on offline shows under the error (below SIGN IN's focus outline).
link=$(find_accent 300 385 500 110) || fail "Tab and Space did not reach SIGN IN"
click $((300 + ${link%,*} + 20)) $((385 + ${link#*,} + 4))
find_accent 20 60 50 40 >/dev/null || fail "the pages did not open"

# Configs tab: the name typed, then Tab and Space press "Back up now".
click 46 483
find_accent 20 456 50 40 >/dev/null || fail "the Configs tab did not open"
after_input "$BACKUP_NAME_FIELD" click 283 139 || fail "the snapshot name field did not take the click"
type_in "$BACKUP_NAME_FIELD" tabbed || fail "the snapshot name field did not show what was typed"
after_input "$BACKUP_NAME_FIELD" key Tab || fail "Tab did not leave the snapshot name field"
key space
settled 30 has_snapshot tabbed || fail "Tab then Space from the name field made no snapshot"
shot configs-after-tab-space

# Crosshair tab. Each move: the control clicked (the focus goes there, hidden), Shift+Tab and
# Tab show it there, then the key; the outline must show on the expected control.
click 46 87
find_accent 20 60 50 40 >/dev/null || fail "the Crosshair tab did not open"
#       name of the move              click at   key        expected outline (x y w h)      not there (x y w h)
MOVES=(
  "Copy code, Down|567 463|Down|512 507 508 17|628 452 120 22"
  "Load from account, Up|587 613|Up|512 602 150 22|113 526 167 14"
  "Length, Down|250 135|Down|113 161 276 12|113 129 276 12"
  "import field, Tab|700 515|Tab|512 529 110 22|512 507 508 17"
  "Import, Tab|-|Tab|512 602 150 22|512 529 110 22"
  "Load from account, Shift+Tab|-|shift+Tab|512 529 110 22|512 602 150 22"
)
# What each click shows, and the control it clicks (x y w h): the report its button gives
# (toast: a new one, in the accent), the value it sets, the field's text cursor.
TOAST="660 660 372 45"
declare -A CLICKED=(
  ["567 463"]="toast|512 452 110 22"
  ["587 613"]="toast|512 602 150 22"
  ["250 135"]="335 128 45 14|113 129 276 12"
  ["700 515"]="512 507 508 17|512 507 508 17"
)
new_toast() { region_differs "$TOAST" "$1" && accent_in $TOAST >/dev/null; }
for move in "${MOVES[@]}"; do
  IFS='|' read -r name at k want not <<<"$move"
  if [ "$at" != "-" ]; then
    [ -n "${CLICKED[$at]:-}" ] || fail "$name: no entry in CLICKED for the click at $at"
    IFS='|' read -r shows control <<<"${CLICKED[$at]}"
    if [ "$shows" = toast ]; then
      before=$(region_print $TOAST)
      # shellcheck disable=SC2086
      click $at
      settled 60 new_toast "$before" || fail "$name: the click showed no report"
    else
      # shellcheck disable=SC2086
      after_input "$shows" click $at || fail "$name: the click changed nothing where it shows"
    fi
    away
    key shift+Tab Tab
    # shellcheck disable=SC2086
    settled 60 outlined $control || { shot "move-$k"; fail "$name: Shift+Tab and Tab did not show the focus on the control clicked"; }
  fi
  key "$k"
  # shellcheck disable=SC2086
  settled 60 outlined $want || { shot "move-$k"; fail "$name: the focus is not on the expected control"; }
  # The control left is judged on a picture that holds still: a frame reaches the window in
  # parts, and on a busy machine a read can fall between them and see this frame's outline
  # on one control beside the last frame's on the other.
  # shellcheck disable=SC2086
  settled 60 still $(span $want $not) || { shot "move-$k"; fail "$name: the window never held still"; }
  # shellcheck disable=SC2086
  outlined $not && { shot "move-$k"; fail "$name: the focus still shows on the control it left"; }
  # shellcheck disable=SC2086
  outlined $want || { shot "move-$k"; fail "$name: the focus left the expected control"; }
done
shot crosshair-moves

# Binds tab: the keyboard picture is one stop, entered on the selected key, whose arrows move
# by the caps' places; the focus outline rings a cap on all four sides, over its neighbours;
# Enter on a cap selects it and Tab goes on to its Command field.
click 46 "$(sidebar_y BINDS)"
find_accent 20 126 50 40 >/dev/null || fail "the Binds tab did not open"
#            cap G           cap H to its right
G=(297 178 29 29) H=(329 178 29 29)
click $((G[0] + 14)) $((G[1] + 14))
key shift+Tab Tab
settled 30 ringed "${G[@]}" || { shot binds-g; fail "the focus outline does not ring the key G on all four sides"; }
key Right
settled 30 ringed "${H[@]}" || { shot binds-right; fail "Right from G: the focus outline does not ring H"; }
key Return Tab
# The Command field under the Key card's header, its top edge outlined.
settled 30 accent_in 200 379 300 2 || { shot binds-tab; fail "Enter on H, then Tab: the focus is not on its Command field"; }
# Judged once the cap's picture holds still, as above.
settled 60 still $((H[0] - 6)) $((H[1] - 6)) $((H[2] + 12)) $((H[3] + 12)) || { shot binds-tab; fail "the window never held still"; }
ringed "${H[@]}" && fail "Enter on H, then Tab: the focus still shows on H"
shot binds-moves
finish
echo "focus keys passed"
