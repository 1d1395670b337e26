#!/usr/bin/env bash
# A new user's journey in the real window, by mouse and keyboard (xdotool): start without
# settings of one's own, fail a sign-in against a closed port, continue offline, import a
# share code and save it to a Steam account, back that account up, let the game overwrite a
# file, restore the snapshot, switch tabs, pick another accent colour, close. Checks the files
# written and prints the time from each click to the window's change.
# Usage: journey.sh DISPLAY PROGRAM OUTDIR [wine]
set -uo pipefail
DISP=$1 PROG=$2 OUT=$3 RUNNER=${4:-}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$OUT"; : >"$OUT/times.txt"
TIMER=$OUT/click_timer
# The X extension libraries by their run-time names (their -dev packages are not installed).
xlib() { local f; for f in /usr/lib/*/"$1"; do [ -e "$f" ] && { echo "$f"; return; }; done; echo "$1"; }
cc -O2 "$ROOT/tools/click_timer.c" -o "$TIMER" -lX11 "$(xlib libXtst.so.6)" "$(xlib libXext.so.6)" "$(xlib libXdamage.so.1)" ||
  { echo "FAIL: building the click timer failed"; exit 1; }
source "$ROOT/tools/window_session.sh"

# Clicks at a point of the window (positions as laid out at its default size) and records
# how long the window took to show the click's effect in a region (x y w h; the whole
# window when not given).
click() {  # name x y [region]
  local t region=()
  [ -n "${4:-}" ] && read -ra region <<<"$4"
  t=$("$TIMER" "$WID" "$2" "$3" 20000 "${region[@]}")
  echo "$1 | $t" >>"$OUT/times.txt"
  [ "$t" != timeout ] || fail "the click on $1 changed nothing on screen"
}
shot() { xwd -id "$WID" -silent | /usr/bin/convert xwd:- "$OUT/$1.png"; }
# Confirmation dialogs open in the middle of the window, their first button at the same place.
CONFIRM_X=379 CONFIRM_Y=394 DIALOG_TITLE="318 312 140 16"
CONTENT="95 45 950 660" SIDEBAR="8 60 78 540"

# Sign-in page: the user name field has the keyboard at start.
type_in "362 255 336 17" journey || fail "the user name field did not show what was typed"
click "password field" 530 295 "362 291 336 17"
type_in "362 291 336 17" secret123 || fail "the password field did not show what was typed"
click "SIGN IN" 492 343
# The refusal comes from the job: wait for the "Continue offline" link (accent coloured).
link=$(find_accent 300 355 500 140)
shot signin-failed
[ -n "$link" ] || fail "no way to continue offline after the failed sign-in"
click "Continue offline" $((300 + ${link%,*} + 20)) $((355 + ${link#*,} + 4)) "$SIDEBAR"

# Crosshair tab: import a share code (magenta, gap -2, length 11, thickness 2, centre dot)
# and save it into the account's convars file.
click "import field" 765 515 "512 507 508 17"
type_in "512 507 508 17" CSHW7hiMtkbMMuyQ8swYmSr2KbMzKUF4OBrb2pxOakp2EN || fail "the import field did not show what was typed"
click "Import" 566 539 "166 264 18 16"  # the colour swatch turns magenta
shot crosshair-imported
click "Save to account" 742 612 "$DIALOG_TITLE"
click "confirm Save" $CONFIRM_X $CONFIRM_Y "$DIALOG_TITLE"
CONVARS=$ACCOUNT_CFG/cs2_user_convars_0_slot0.vcfg
has_crosshair() {
  local want
  for want in cl_crosshaircolor_r:255 cl_crosshaircolor_g:0 cl_crosshaircolor_b:255 cl_crosshair_gap:-2 \
      cl_crosshair_length:11 cl_crosshair_thickness:2 cl_crosshairdot:true; do
    grep -q "\"${want%%:*}\"[[:space:]]*\"${want#*:}\"" "$CONVARS" || return 1
  done
  grep -q '"sensitivity"[[:space:]]*"1.25"' "$CONVARS"  # the game's other settings stay
}
# Writes to the account run as jobs: their files are looked at once the job had time to end.
settled 60 has_crosshair || { cat "$CONVARS"; fail "the account's convars file does not hold the imported crosshair"; }

# Configs tab: a named snapshot of the account.
y=$(sidebar_y CONFIGS) || fail "no sidebar entry CONFIGS"
click "tab CONFIGS" 46 "$y" "$CONTENT"
click "snapshot name field" 283 139 "113 131 342 16"
type_in "113 131 342 16" journey || fail "the snapshot name field did not show what was typed"
click "Back up now" 243 162 "493 110 527 100"  # a new row
snapshot_made() { SNAP=$(find "$SETTINGS/backups/cs2" -maxdepth 1 -name '*-journey' 2>/dev/null | head -n1); grep -qs '"name": "journey"' "$SNAP/snapshot.json"; }
settled 60 snapshot_made || fail "no snapshot \"journey\" in the snapshot store"
diff -r "$SNAP/files/local/cfg" "$ACCOUNT_CFG" >/dev/null || fail "the snapshot does not hold the account's files"
cp -r "$ACCOUNT_CFG" "$TMP/at-snapshot"
shot snapshot
# The game writes its own settings back over ours.
cp "$ROOT/tests/data/gamefiles/cs2_user_convars_0_slot0.vcfg" "$CONVARS"
# The newest snapshot is the list's first row.
click "Restore" 832 140 "$DIALOG_TITLE"
click "confirm Restore" $CONFIRM_X $CONFIRM_Y "$DIALOG_TITLE"
shot restored
settled 60 diff -r "$TMP/at-snapshot" "$ACCOUNT_CFG" >/dev/null ||
  { diff -r "$TMP/at-snapshot" "$ACCOUNT_CFG"; fail "after the restore the account's files differ from the snapshot"; }
has_crosshair || fail "the restore did not bring the imported crosshair back"

# Tabs, by the sidebar: 20 switches.
# Every page but the last, three times round, between two visits of the last (Misc).
visits=("${PAGES[-1]}")
for _ in 1 2 3; do visits+=("${PAGES[@]:0:${#PAGES[@]}-1}"); done
visits=("${visits[@]:0:19}" "${PAGES[-1]}")
for name in "${visits[@]}"; do
  y=$(sidebar_y "$name") || fail "no sidebar entry $name"
  click "tab $name" 46 "$y" "$CONTENT"
done
shot misc
click "accent Cyan" 152 98 "50 12 40 20"  # the title's "mark"
shot misc-cyan

# Close with the window's own button; the program saves and ends.
xdotool mousemove --window "$WID" 1035 23 click 1
settled 120 program_ended || fail "the window did not close"
wait "$PID" 2>/dev/null
tr -d ' \n' <"$SETTINGS/config.toml" | grep -q 'accent=\[55,177,218,\?\]' ||
  { cat "$SETTINGS/config.toml"; fail "config.toml does not hold the new accent"; }
grep -q 'api_url = "http://127.0.0.1:9/api"' "$SETTINGS/config.toml" || fail "config.toml lost the server address"
# The imported crosshair is the one the program keeps, and the account's files are as restored.
tr -d ' \n' <"$SETTINGS/config.toml" | grep -q 'gap=-2' || fail "config.toml does not hold the imported crosshair"
diff -r "$TMP/at-snapshot" "$ACCOUNT_CFG" >/dev/null || fail "the account's files changed after the restore"
finish

python3 - "$OUT/times.txt" <<'EOF'
import statistics, sys
# Each line: name | ms until the effect showed | ms until the first change anywhere.
rows = [(n.strip(), [float(v) for v in t.split()]) for n, t in (l.split("|") for l in open(sys.argv[1]) if l.strip())]
def line(label, picked):
    done, first = [r[1][0] for r in picked], [r[1][1] for r in picked]
    print(f"{len(picked)} {label}: effect shown after median {statistics.median(done):.1f} ms, max {max(done):.1f} ms"
          f" (first change median {statistics.median(first):.1f} ms, max {max(first):.1f} ms)")
line("clicks", rows)
line("tab switches", [r for r in rows if r[0].startswith("tab ")])
EOF
echo "journey passed"
