# Sourced by the window tests (journey.sh, confirm_keys.sh, focus_keys.sh, restore_window.sh): a throwaway home whose settings
# reach no server, a Steam folder with one account that has played the game, the program
# started in it (with a process list of its own: tools/own_processes.sh), and its window found
# and drawn ($WID). Expects DISP, PROG, RUNNER (empty or "wine") and ROOT; a script may define
# on_fail, run before a failure ends it.
source "$ROOT/tools/own_processes.sh"
check_no_game || exit 1
TMP=$(mktemp -d)
source "$ROOT/tools/window_input.sh" "$TMP" || { rm -rf "$TMP"; exit 1; }
export DISPLAY=$DISP APPDATA=$TMP/appdata HOME=$TMP/home XDG_CONFIG_HOME=$TMP/home/.config XDG_DATA_HOME=$TMP/home/.local/share
mkdir -p "$APPDATA" "$HOME"
SETTINGS=$APPDATA/Quellmark
[ -n "$RUNNER" ] && SETTINGS=${WINEPREFIX:-$HOME/.wine}/drive_c/users/$(id -un)/AppData/Roaming/Quellmark
rm -rf "$SETTINGS"; mkdir -p "$SETTINGS"
# Only the server addresses are set, to a closed local port: nothing may leave the machine.
printf '[online]\napi_url = "http://127.0.0.1:9/api"\nupdate_url = "http://127.0.0.1:9/latest.json"\nauto_check_updates = false\n' >"$SETTINGS/config.toml"

# A Steam folder with one account that has played the game, and the game installed in it.
STEAM=$TMP/steam ID=12345
ACCOUNT_CFG=$STEAM/userdata/$ID/730/local/cfg
mkdir -p "$ACCOUNT_CFG" "$STEAM/config" "$STEAM/steamapps/common/Counter-Strike Global Offensive/game/csgo/cfg"
cp "$ROOT/tests/data/gamefiles/cs2_user_convars_0_slot0.vcfg" "$ROOT/tests/data/gamefiles/cs2_user_keys_0_slot0.vcfg" "$ACCOUNT_CFG/"
printf '"users"\n{\n\t"%s"\n\t{\n\t\t"AccountName"\t\t"journey"\n\t\t"PersonaName"\t\t"Journey"\n\t}\n}\n' \
  $((76561197960265728 + ID)) >"$STEAM/config/loginusers.vdf"
# Steam names its folders as the program sees them: a drive path under Wine.
STEAM_SEEN=$STEAM
[ -n "$RUNNER" ] && STEAM_SEEN="Z:${STEAM//\//\\}"
printf '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"%s"\n\t\t"apps"\n\t\t{\n\t\t\t"730"\t\t"1"\n\t\t}\n\t}\n}\n' \
  "${STEAM_SEEN//\\/\\\\}" >"$STEAM/steamapps/libraryfolders.vdf"
# Steam's own record of where it lives (with the forward slashes Steam writes).
if [ -n "$RUNNER" ]; then
  $RUNNER reg add 'HKCU\Software\Valve\Steam' /v SteamPath /t REG_SZ /d "${STEAM_SEEN//\\//}" /f >/dev/null 2>&1 </dev/null ||
    { echo "FAIL: could not set SteamPath in the Wine registry"; exit 1; }
else
  mkdir -p "$HOME/.steam"
  printf '"Registry"\n{\n\t"HKCU"\n\t{\n\t\t"Software"\n\t\t{\n\t\t\t"Valve"\n\t\t\t{\n\t\t\t\t"Steam"\n\t\t\t\t{\n\t\t\t\t\t"SteamPath"\t\t"%s"\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n' \
    "$STEAM" >"$HOME/.steam/registry.vdf"
fi

"${ALONE[@]}" ${RUNNER:+"$RUNNER"} "$PROG" >"$TMP/out.log" 2>&1 </dev/null &
PID=$!
finish() {
  stop_program "$PID"; wait "$PID" 2>/dev/null
  [ -n "$RUNNER" ] && $RUNNER reg delete 'HKCU\Software\Valve\Steam' /v SteamPath /f >/dev/null 2>&1 </dev/null
  rm -rf "$TMP"
}
fail() { echo "FAIL: $*"; declare -F on_fail >/dev/null && on_fail; finish; exit 1; }

# The sidebar's entries in their order, as the program's page table lists them; the y of an
# entry's row in the window: y=$(sidebar_y CONFIGS) || fail "..." (an unknown name fails, in
# the caller's shell, not in the $(...) one).
mapfile -t PAGES < <(bash "$ROOT/tools/pages.sh")
[ ${#PAGES[@]} -gt 0 ] || fail "no pages read from src/ui/page_table.hpp"
sidebar_y() {
  local i
  for i in "${!PAGES[@]}"; do [ "${PAGES[$i]}" = "$1" ] && { echo $((87 + 66 * i)); return 0; }; done
  echo "no sidebar entry $1" >&2
  return 1
}

program_ended() { ! kill -0 "$PID" 2>/dev/null; }

# Past the sign-in page: a sign-in as USER that fails against the closed port, then "Continue
# offline"; each input waits for the window to show the one before. The pages show once the
# sidebar has the selected tab's icon in the accent.
continue_offline() {
  local name_field="362 255 336 17" password_field="362 291 336 17" link
  type_in "$name_field" "$1" || fail "the user name field did not show what was typed"
  after_input "$password_field" xdotool mousemove --window "$WID" 530 295 click 1 ||
    fail "the password field did not take the click"
  type_in "$password_field" secret123 || fail "the password field did not show what was typed"
  xdotool mousemove --window "$WID" 492 343 click 1
  link=$(find_accent 300 355 500 140) || fail "no way to continue offline after the failed sign-in"
  xdotool mousemove --window "$WID" $((300 + ${link%,*} + 20)) $((355 + ${link#*,} + 4)) click 1
  find_accent 20 60 50 40 >/dev/null || fail "the pages did not open"
}

# The window, waited for as long as the program runs (two minutes at most: a start under Wine
# on a busy machine takes its time).
WID=
window_or_end() { ! kill -0 "$PID" 2>/dev/null || { WID=$(xdotool search --name '^Quellmark$' 2>/dev/null | head -n1); [ -n "$WID" ]; }; }
settled 120 window_or_end
[ -n "$WID" ] || { tail -n 20 "$TMP/out.log"; fail "no window"; }
# Drawn once the title's "mark" shows in the accent colour.
find_accent 50 12 40 20 >/dev/null || fail "the window stayed empty"
xdotool windowfocus --sync "$WID" 2>/dev/null || true
