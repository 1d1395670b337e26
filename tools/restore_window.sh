#!/usr/bin/env bash
# A restore of a large account in the real window (xdotool): an account of thousands of files
# is backed up, every file then changes, and while the snapshot is restored the sidebar's tabs
# are clicked, round after round until it has ended; then as many clicks after it, the round
# going on where it stopped. The restore must not hold the window: pages must show while it
# runs, and no click may wait for a large part of it. A window held by the restore (the restore
# run in the frame, or a step of it that the frame waits for) answers the click sent meanwhile
# only once the restore, or that step, has ended: that click waits about as long as the restore
# itself. A busy machine slows the clicks, but it slows the restore as much or more, so a click
# stays a small part of it: each click is judged against the same run's restore, never against a
# figure of milliseconds nor against the clicks after it (which a machine busy only meanwhile
# would make quick). The times after the restore are printed for a person to compare. The
# account must end as the snapshot holds it, every file whole.
# Usage: restore_window.sh DISPLAY PROGRAM OUTDIR [wine]
set -uo pipefail
DISP=$1 PROG=$2 OUT=$3 RUNNER=${4:-}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
FILES=3000 MAX_CLICKS=400
# Natively 3,000 files restore in about 50 ms, before the first click has been timed: there
# the account is larger, so that the restore outlasts several clicks (about ten here).
[ -z "$RUNNER" ] && FILES=20000
mkdir -p "$OUT"; : >"$OUT/times.txt"
TIMER=$OUT/click_timer
xlib() { local f; for f in /usr/lib/*/"$1"; do [ -e "$f" ] && { echo "$f"; return; }; done; echo "$1"; }
cc -O2 "$ROOT/tools/click_timer.c" -o "$TIMER" -lX11 "$(xlib libXtst.so.6)" "$(xlib libXext.so.6)" "$(xlib libXdamage.so.1)" ||
  { echo "FAIL: building the click timer failed"; exit 1; }
on_fail() { xwd -id "$WID" -silent | /usr/bin/convert xwd:- "$OUT/failed.png"; }
source "$ROOT/tools/window_session.sh"

click() {  # name x y [region [when]]: prints the ms until the region changed
  local t region=()
  [ -n "${4:-}" ] && read -ra region <<<"$4"
  t=$("$TIMER" "$WID" "$2" "$3" 20000 "${region[@]}")
  echo "$1 | $t" >>"$OUT/times.txt"
  # Called in $(...): the failure goes to stderr, not into the caller's value.
  [ "$t" != timeout ] || fail "the click on $1 changed nothing on screen for 20 s${5:+ $5}" >&2
  echo "${t%% *}"
}
CONFIRM_X=379 CONFIRM_Y=394 DIALOG_TITLE="318 312 140 16"
# The page's area above the toasts (a toast of the restore fading is not a page showing).
CONTENT="95 45 950 605" SIDEBAR="8 60 78 540"

# The account's files: FILES of 2 KB in 30 folders, beside the game's own two.
python3 - "$ACCOUNT_CFG" "$FILES" <<'PY'
import os, sys
root, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    d = os.path.join(root, f"set{i % 30}")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"f{i}.cfg"), "w") as f:
        f.write((f"// snapshot {i}\n" + "bind x y\n" * 220)[:2048])
PY

# Past the sign-in page: a refused sign-in against the closed port, then offline.
type_in "362 255 336 17" restore || fail "the user name field did not show what was typed"
click "password field" 530 295 "362 291 336 17" >/dev/null
type_in "362 291 336 17" secret123 || fail "the password field did not show what was typed"
click "SIGN IN" 492 343 >/dev/null
link=$(find_accent 300 355 500 140)
[ -n "$link" ] || fail "no way to continue offline after the failed sign-in"
click "Continue offline" $((300 + ${link%,*} + 20)) $((355 + ${link#*,} + 4)) "$SIDEBAR" >/dev/null

y=$(sidebar_y CONFIGS) || fail "no sidebar entry CONFIGS"
click "tab CONFIGS" 46 "$y" "$CONTENT" >/dev/null
# The backup copies the whole account on a job, as long as a busy machine makes it: it is not
# what is timed here, so it is waited for as long as it runs (ten minutes at most).
SNAPSHOT_ROWS="493 110 527 100"
rows_before=$(region_print $SNAPSHOT_ROWS)
xdotool mousemove --window "$WID" 243 162 click 1
snapshot_made() { SNAP=$(find "$SETTINGS/backups/cs2" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n1); [ -f "$SNAP/snapshot.json" ]; }
settled 600 snapshot_made || fail "no snapshot in the store"
# shellcheck disable=SC2086
settled 120 region_differs "$SNAPSHOT_ROWS" "$rows_before" || fail "the new snapshot's row did not show"
diff -r "$SNAP/files/local/cfg" "$ACCOUNT_CFG" >/dev/null || fail "the snapshot does not hold the account's files"
cp -r "$ACCOUNT_CFG" "$TMP/at-snapshot"

# Every file changes, as a session of the game would change its own.
find "$ACCOUNT_CFG" -name 'f*.cfg' -exec sh -c 'for f; do echo changed >"$f"; done' _ {} +

click "Restore" 832 140 "$DIALOG_TITLE" >/dev/null
now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((t / 1000)); }
started=$(now_ms)
xdotool mousemove --window "$WID" $CONFIRM_X $CONFIRM_Y click 1
# Tabs while the restore runs, round after round until it has ended: each click is timed
# until its page shows. Consecutive clicks are on different tabs, so each one changes the page.
TABS=(CROSSHAIR BINDS SCRIPTS MISC CONFIGS)
restoring() { grep -rqsx changed "$ACCOUNT_CFG"; }
tab_click() {  # n when: the n-th click of the round robin; prints its ms
  local name=${TABS[$(($1 % ${#TABS[@]}))]} y
  y=$(sidebar_y "$name") || fail "no sidebar entry $name" >&2
  click "tab $name" 46 "$y" "$CONTENT" "$2"
}
during=() within=0
while [ ${#during[@]} -lt "$MAX_CLICKS" ] && restoring; do
  t=$(tab_click ${#during[@]} "while the restore ran: it holds the window") || exit 1
  during+=("$t")
  # A file not restored yet after the page showed: the whole click fell within the restore.
  restoring && within=$((within + 1))
done
ended=$(now_ms)
[ "$within" -gt 0 ] ||
  fail "no page showed while the restore ran (${#during[@]} clicks sent during it, ${during[*]:-none} ms): it holds the window, or ended before the first click"
settled 60 diff -r "$TMP/at-snapshot" "$ACCOUNT_CFG" >/dev/null ||
  { diff -rq "$TMP/at-snapshot" "$ACCOUNT_CFG" | head; fail "after the restore the account's files differ from the snapshot"; }
echo "-- after the restore" >>"$OUT/times.txt"
# The round goes on where the clicks during the restore stopped: the first click after it opens
# another page than the one shown.
after=()
while [ ${#after[@]} -lt ${#during[@]} ]; do
  t=$(tab_click $((${#during[@]} + ${#after[@]})) "after the restore") || exit 1
  after+=("$t")
done
# The upper quartile of the times given (the nearest rank).
quartile() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { i = int((NR * 3 + 3) / 4); print t[i] }'; }
slowest() { printf '%s\n' "$@" | sort -g | tail -n 1; }
restore_ms=$((ended - started)) sd=$(slowest "${during[@]}")
echo "the restore took about $restore_ms ms; ${#during[@]} tab clicks during it ($within wholly within it)," \
  "upper quartile $(quartile "${during[@]}") ms, slowest $sd ms; the same clicks after it, upper quartile" \
  "$(quartile "${after[@]}") ms, slowest $(slowest "${after[@]}") ms"
# A click that waited half the restore or more was held by it.
awk -v d="$sd" -v r="$restore_ms" 'BEGIN { exit !(d * 2 < r) }' ||
  fail "a click during the restore waited $sd ms of the restore's $restore_ms ms: the restore holds the window"

# Nothing of the restore's own is left beside the files.
left=$(find "$ACCOUNT_CFG" -type f ! -name '*.cfg' ! -name '*.vcfg' | head -n3)
[ -z "$left" ] || fail "files left beside the account's: $left"

xdotool mousemove --window "$WID" 1035 23 click 1
settled 120 program_ended || fail "the window did not close"
finish
echo "restore window passed"
