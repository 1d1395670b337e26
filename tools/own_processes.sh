# Sourced by the window tests. Sets ALONE, the command prefix that starts the program in a
# process namespace of its own with its own /proc: the program still asks the real system
# whether the game runs, but sees only what the test started, so a game (or anything named
# like it) open on the machine cannot change the verdict. stop_program ends what was started
# that way (SIGTERM, as a user's logout would); ending the namespace's first process ends the rest.
#
# The Windows build under Wine asks the prefix's Wine server instead, which knows only the
# programs of that prefix, so no Linux process can count. A Wine server must not serve
# clients in another process namespace (it signals them by process id), so Wine runs keep
# the server's namespace, and the check below looks for the game in the prefix's own list.
#
# Without any namespace (neither root nor user namespaces) a program named like the game
# fails the test with that reason instead of through its effects on the window.
# Expects RUNNER (empty or "wine").
ALONE=()
# unshare keeps SIGTERM from its own process and the first process of a namespace takes only
# signals it handles: a shell that hands SIGTERM on to the program is that first process.
ALONE_INIT=(sh -c 'trap "kill -TERM \$p 2>/dev/null" TERM INT
"$@" & p=$!
while :; do wait $p; s=$?; kill -0 $p 2>/dev/null || exit $s; done' own-processes)
alone_try() { "$@" true >/dev/null 2>&1 && ALONE=("$@" "${ALONE_INIT[@]}"); }
if [ -z "${RUNNER:-}" ]; then
  alone_try unshare --pid --fork --kill-child=TERM --mount-proc ||
    alone_try unshare --map-current-user --pid --fork --kill-child=TERM --mount-proc
fi

# Ends a program started with "${ALONE[@]}" (or, without a namespace, as it is) by its pid.
stop_program() {
  if [ ${#ALONE[@]} -gt 0 ]; then pkill -TERM -P "$1" 2>/dev/null; else kill "$1" 2>/dev/null; fi
}

# The processes named like the game that the program would see: "pid name" lines.
game_processes() {
  if [ -n "${RUNNER:-}" ]; then
    # The prefix's list as the Windows program reads it (UTF-16 text, name and id columns).
    # On the test's display: a Wine server started here keeps the display it first saw. It
    # stays up (-p), so the program does not meet it on its way out after this question.
    DISPLAY=${DISP:-${DISPLAY:-}} wineserver -p >/dev/null 2>&1
    local list
    list=$(DISPLAY=${DISP:-${DISPLAY:-}} $RUNNER wmic process get name,processid 2>/dev/null </dev/null |
      iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr -d '\r' | sed 's/^\xef\xbb\xbf//')
    # A list that does not hold the asking program itself was not read.
    grep -qi '^wmic\.exe[[:space:]]' <<<"$list" || { echo "? (the prefix's process list could not be read)"; return; }
    awk 'tolower($1) == "cs2.exe" {print $2, $1}' <<<"$list"
  elif [ ${#ALONE[@]} -eq 0 ]; then
    local n
    for n in cs2 cs2.exe; do pgrep -x -- "$n" | sed "s/\$/ $n/"; done
  fi
}
# Fails when the program would see a game the test did not start.
check_no_game() {
  local found where
  found=$(game_processes)
  [ -z "$found" ] && return 0
  where="on this machine, and no process namespace of its own is allowed here (unshare --pid): close them or run the test as root"
  [ -n "${RUNNER:-}" ] && where="in the Wine prefix ${WINEPREFIX:-$HOME/.wine}: close them or give the test a prefix of its own"
  echo "FAIL: programs named like the game run ${where} (pid name: ${found//$'\n'/, })"
  return 1
}
