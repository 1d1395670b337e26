#!/usr/bin/env bash
# Starts the real window with settings an attacker could leave behind, one start each:
# a 16-bit greymap, a JPEG whose Huffman table declares 4080 codes, a crafted PSD and a
# sparse file of 100 GB saved as the preview background (the window reaches the Crosshair
# page and shows "image unavailable"), and a config.toml holding a dotted key or a table header of 100,000 parts
# (the window opens, the file is kept as config.toml.bad and the notice is printed), and a FIFO
# in place of each text file read at start (config.toml, Steam's files, the account's keys
# file): the window opens, and the program ends when asked.
# Usage: hostile_start.sh DISPLAY PROGRAM [wine]
set -uo pipefail
DISP=$1 PROG=$2 RUNNER=${3:-}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/tools/own_processes.sh"
export DISPLAY=$DISP
PID='' TMP=''
TOOLS=$(mktemp -d)
source "$ROOT/tools/window_input.sh" "$TOOLS" || exit 1
finish() { [ -n "$PID" ] && { stop_program "$PID"; wait "$PID" 2>/dev/null; }; PID=; [ -n "$TMP" ] && rm -rf "$TMP"; TMP=; }
trap 'finish; rm -rf "$TOOLS"' EXIT
fail() { echo "FAIL ($CASE): $*"; [ -n "$TMP" ] && [ -f "$TMP/out.log" ] && tail -n 20 "$TMP/out.log"; finish; exit 1; }
alive() { kill -0 "$PID" 2>/dev/null || fail "the program exited"; }

# Pixels of the window in a region (x y w h) with every channel above 170, or with the
# default accent green ("accent").
count_pixels() {  # kind x y w h
  xwd -id "$WID" -silent 2>/dev/null | /usr/bin/convert xwd:- -crop "$4x$5+$2+$3" txt:- 2>/dev/null | python3 -c '
import re, sys
kind, n = sys.argv[1], 0
for line in sys.stdin:
    m = re.match(r"\d+,\d+: \((\d+),(\d+),(\d+)", line)
    if not m: continue
    r, g, b = int(m[1]), int(m[2]), int(m[3])
    n += (min(r, g, b) > 170) if kind == "bright" else (g > 140 and r < 180 and b < 80)
print(n)' "$1"
}
# Waits up to a minute for at least N such pixels, the program staying up meanwhile.
has_pixels() {  # N kind x y w h
  alive
  [ "$(count_pixels "$2" "$3" "$4" "$5" "$6")" -ge "$1" ] 2>/dev/null
}
wait_pixels() { settled 60 has_pixels "$@"; }

# A fresh settings folder holding $1 as config.toml; starts the program and waits until the
# window is drawn. With a second argument, no network at all (settings that fail to load
# leave the default server addresses, which must not be reached).
start() {  # config-text [offline]
  TMP=$(mktemp -d)
  export APPDATA=$TMP/appdata HOME=$TMP/home XDG_CONFIG_HOME=$TMP/home/.config XDG_DATA_HOME=$TMP/home/.local/share
  mkdir -p "$APPDATA" "$HOME"
  SETTINGS=$APPDATA/Quellmark
  [ -n "$RUNNER" ] && SETTINGS=${WINEPREFIX:-$HOME/.wine}/drive_c/users/$(id -un)/AppData/Roaming/Quellmark
  rm -rf "$SETTINGS"; mkdir -p "$SETTINGS"
  printf '%s' "$1" >"$SETTINGS/config.toml"
  [ -n "${PREPARE:-}" ] && { $PREPARE || fail "could not prepare the case"; }
  local jail=()
  if [ -n "${2:-}" ]; then
    unshare -n true 2>/dev/null || fail "no network namespace for a start with default server addresses (unshare -n)"
    jail=(unshare -n)
  fi
  check_no_game || fail "a program named like the game would be seen"
  "${jail[@]}" "${ALONE[@]}" ${RUNNER:+"$RUNNER"} "$PROG" >"$TMP/out.log" 2>&1 </dev/null &
  PID=$!
  WID=
  window() { alive; WID=$(xdotool search --name '^Quellmark$' 2>/dev/null | head -n1); [ -n "$WID" ]; }
  settled 120 window || fail "no window"
  # Drawn once the title's "mark" shows in the accent colour.
  wait_pixels 5 accent 50 12 40 20 || fail "the window stayed empty"
}

# The path as the program sees it: a drive path under Wine.
seen_path() { if [ -n "$RUNNER" ]; then local p="Z:$1"; echo "${p//\//\\}"; else echo "$1"; fi; }
CLOSED_PORT=$'[online]\napi_url = "http://127.0.0.1:9/api"\nupdate_url = "http://127.0.0.1:9/latest.json"\nauto_check_updates = false\n'

for pair in grey16.pnm:20240101_1.png dht4080.jpg:20240102_1.jpg crafted.psd:art.png sparse-100G:big.jpg; do
  CASE="preview background ${pair%%:*}"
  PIC_DIR=$(mktemp -d); PIC=$PIC_DIR/${pair#*:}
  if [[ $pair == sparse-* ]]; then
    truncate -s 100G "$PIC" || fail "no sparse file"
  else
    cp "$ROOT/tests/data/images/${pair%%:*}" "$PIC"
  fi
  start "$CLOSED_PORT"$'[cs2]\npreview_background = '"'file:$(seen_path "$PIC")'"$'\n'
  # The page shows after a sign-in that fails against the closed port and "Continue offline".
  xdotool windowfocus --sync "$WID" 2>/dev/null || true
  type_in "362 255 336 17" hostile || fail "the user name field did not show what was typed"
  after_input "362 291 336 17" xdotool mousemove --window "$WID" 530 295 click 1 || fail "the password field did not take the click"
  type_in "362 291 336 17" secret123 || fail "the password field did not show what was typed"
  xdotool mousemove --window "$WID" 492 343 click 1
  # The link follows the error text, one or two lines of it.
  link() { ! kill -0 "$PID" 2>/dev/null || accent_in 362 360 200 60; }
  LINK=$(settled 60 link)
  alive
  [ -n "$LINK" ] || fail "no \"Continue offline\" after the failed sign-in"
  xdotool mousemove --window "$WID" $((362 + ${LINK%,*} + 20)) $((360 + ${LINK#*,} + 4)) click 1
  # "image unavailable" under the preview: its first letters stand left of where "loading…" begins.
  wait_pixels 15 bright 712 309 24 16 || fail "the preview never showed \"image unavailable\""
  echo "ok: $CASE"
  finish; rm -rf "$PIC_DIR"
done

parts() { local k="ui" i; for ((i = 1; i < 100000; i++)); do k+=".a"; done; echo "$k"; }
KEY=$(parts)
for CASE in "dotted key of 100000 parts" "table header of 100000 parts"; do
  if [[ $CASE == dotted* ]]; then TEXT="$KEY = 1"$'\n'; else TEXT="[$KEY]"$'\n'"x = 1"$'\n'; fi
  start "$TEXT" offline
  cmp -s <(printf '%s' "$TEXT") "$SETTINGS/config.toml.bad" || fail "config.toml.bad does not hold the refused file"
  grep -q "a key may have at most 64 dotted parts" "$TMP/out.log" || fail "no notice on the error output"
  alive
  echo "ok: $CASE"
  finish
done

# A Steam folder with one account that has played the game (as the window tests have it), with
# the file $1 of it a FIFO that no one ever writes.
steam_with_fifo() {
  local steam=$TMP/steam id=12345 seen
  local cfg=$steam/userdata/$id/730/local/cfg
  mkdir -p "$cfg" "$steam/config" "$steam/steamapps/common/Counter-Strike Global Offensive/game/csgo/cfg" "$HOME/.steam"
  cp "$ROOT/tests/data/gamefiles/cs2_user_convars_0_slot0.vcfg" "$ROOT/tests/data/gamefiles/cs2_user_keys_0_slot0.vcfg" "$cfg/"
  printf '"users"\n{\n\t"%s"\n\t{\n\t\t"AccountName"\t\t"hostile"\n\t}\n}\n' $((76561197960265728 + id)) >"$steam/config/loginusers.vdf"
  seen=$(seen_path "$steam")
  printf '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"%s"\n\t\t"apps"\n\t\t{\n\t\t\t"730"\t\t"1"\n\t\t}\n\t}\n}\n' \
    "${seen//\\/\\\\}" >"$steam/steamapps/libraryfolders.vdf"
  if [ -n "$RUNNER" ]; then
    $RUNNER reg add 'HKCU\Software\Valve\Steam' /v SteamPath /t REG_SZ /d "${seen//\\//}" /f >/dev/null 2>&1 </dev/null || return 1
  else
    printf '"Registry"\n{\n\t"HKCU"\n\t{\n\t\t"Software"\n\t\t{\n\t\t\t"Valve"\n\t\t\t{\n\t\t\t\t"Steam"\n\t\t\t\t{\n\t\t\t\t\t"SteamPath"\t\t"%s"\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n' \
      "$steam" >"$HOME/.steam/registry.vdf"
  fi
  local file
  case $FIFO in
    config.toml) file=$SETTINGS/config.toml ;;
    keys) file=$cfg/cs2_user_keys_0_slot0.vcfg ;;
    loginusers.vdf) file=$steam/config/loginusers.vdf ;;
    libraryfolders.vdf) file=$steam/steamapps/libraryfolders.vdf ;;
    registry.vdf) file=$HOME/.steam/registry.vdf ;;
  esac
  rm -f "$file" && mkfifo "$file"
}
ends_when_asked() { stop_program "$PID"; settled 60 eval '! kill -0 "$PID" 2>/dev/null'; }
for FIFO in config.toml keys loginusers.vdf libraryfolders.vdf registry.vdf; do
  # Wine's Steam keeps its place in the registry.
  [ -n "$RUNNER" ] && [ "$FIFO" = registry.vdf ] && continue
  CASE="a FIFO as $FIFO"
  OFFLINE=; [ "$FIFO" = config.toml ] && OFFLINE=offline
  PREPARE=steam_with_fifo start "$CLOSED_PORT" $OFFLINE
  [ "$FIFO" != config.toml ] || [ -p "$SETTINGS/config.toml" ] || fail "config.toml is no longer the FIFO"
  ends_when_asked || fail "the program did not end when asked"
  wait "$PID" 2>/dev/null; PID=
  echo "ok: $CASE"
  finish
done
[ -n "$RUNNER" ] && $RUNNER reg delete 'HKCU\Software\Valve\Steam' /v SteamPath /f >/dev/null 2>&1 </dev/null
exit 0
