#!/usr/bin/env bash
# Installs what is missing, builds both targets and runs every test: natively, and the
# Windows build under Wine (with Xvfb for the window tests). Ends with "N passed, N failed"
# over both targets and exits non-zero on any failure. Every failure it prints names its step.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${QM_BUILD:-$ROOT/build}
JOBS=${QM_JOBS:-$(nproc)}
FUZZ_SECONDS=${QM_FUZZ_SECONDS:-5}
RES=$OUT/results
cd "$ROOT" || exit 1

# Every step has a time limit, so one that hangs costs its limit and the run still ends with its
# summary line: a step that runs past it is ended (its whole process group, killed 30 s after the
# ask to end) and fails with its name. A loaded machine takes far longer than a quiet one, so the
# builds and the unit test binaries, which write a line as each of their parts ends, are judged
# by their progress: one that writes nothing for the time given as IDLE has stopped, however
# long it has run. Their whole limit is for a machine many times slower than two quiet cores.
SETUP_LIMIT=14400  # installing packages, building the dependencies, each build
BUILD_IDLE=1800    # a build with no step ended for this long (one batch of files takes minutes)
UNIT_LIMIT=7200    # each unit test binary
UNIT_IDLE=1800     # a unit test binary with no test ended for this long (its longest test takes a minute)
CHECK_LIMIT=1800   # each check, unless it names another (STEP_LIMIT=... check ...)
# limited [--foreground] [--idle SECONDS FILE] SECONDS command...: status 124 when the command ran
# past SECONDS, or when FILE (where its output goes) did not grow for the idle SECONDS, and was
# ended; the second case leaves FILE.idle, for no_end to say so. The command runs in a process
# group of its own, so that all of it can be ended: it reads no terminal then (the terminal would
# stop it), and a Ctrl-C or a TERM of the run ends it before the run. --foreground keeps the
# terminal, for a password, and ends only the command itself.
limited() {
  local start=$SECONDS secs rc idle= watched=
  if [ "$1" = --foreground ]; then
    shift; secs=$1; shift
    timeout --foreground -k 30 "$secs" "$@"
  else
    if [ "$1" = --idle ]; then idle=$2 watched=$3; shift 3; rm -f "$watched.idle"; fi
    secs=$1; shift
    # Started with job control, the group is the job's and the command keeps the default signal
    # handling (a job started with & alone would ignore SIGINT); job control then ends, for no
    # word of the job's end on the terminal.
    ( set -m
      timeout -k 30 "$secs" "$@" </dev/null &
      job=$!
      set +m
      if [ -n "$idle" ]; then
        # The watch: the file's size every 10 s, for as long as the job runs.
        ( last=-1 still=0
          while kill -0 "$job" 2>/dev/null; do
            sleep 10
            size=$(stat -c %s "$watched" 2>/dev/null || echo 0)
            if [ "$size" = "$last" ]; then still=$((still + 10)); else still=0 last=$size; fi
            if [ "$still" -ge "$idle" ]; then
              echo "$idle" >"$watched.idle"
              kill -TERM -- "-$job" 2>/dev/null; sleep 30; kill -KILL -- "-$job" 2>/dev/null
              break
            fi
          done ) </dev/null >/dev/null 2>&1 &
        watch=$!
      fi
      trap 'kill -TERM $job 2>/dev/null; wait $job; trap - INT TERM; kill -INT $BASHPID' INT TERM
      wait $job
      rc=$?
      [ -z "${watch:-}" ] || { kill "$watch" 2>/dev/null; wait "$watch" 2>/dev/null; }
      exit $rc )
  fi
  rc=$?
  [ -n "$watched" ] && [ -f "$watched.idle" ] && return 124
  if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then [ $((SECONDS - start)) -ge "$secs" ] && return 124; fi
  [ $rc -ne 124 ] || rc=1
  return $rc
}
# no_end NAME SECONDS STATUS [LOG]: when STATUS says the step ran past its limit, or wrote nothing
# to LOG for its idle limit, says so (with the log's last lines) and succeeds; else fails, for the
# step's own failure report to follow.
no_end() {
  [ "$3" -eq 124 ] || return 1
  if [ -n "${4:-}" ] && [ -f "$4.idle" ]; then
    echo "FAILED step $1: nothing more written to $4 in $(cat "$4.idle") s (last lines of it)"
    rm -f "$4.idle"
  else
    echo "FAILED step $1: no end after $2 s${4:+ (last lines of $4)}"
  fi
  [ -z "${4:-}" ] || tail -n 40 "$4"
  # A Wine program ended from outside leaves the prefix's other processes behind it: end the
  # prefix's server with them, and start it afresh for the steps after.
  case $1 in win-*|wine*|release-road) wine_restart ;; esac
  return 0
}
# The prefix's server kept running, and one program run first, or every test waits for its start.
wine_start() {
  WINE_UP=1
  (DISPLAY=$DISP limited 60 wineserver -p; DISPLAY=$DISP limited 300 wine cmd /c exit) >/dev/null 2>&1
}
wine_restart() {
  limited 60 wineserver -k >/dev/null 2>&1
  [ -z "${WINE_UP:-}" ] || wine_start
}

FG=(); [ -t 0 ] && FG=(--foreground)
limited "${FG[@]}" "$SETUP_LIMIT" bash tools/install-deps.sh ||
  { no_end install-deps "$SETUP_LIMIT" $? || echo "FAILED step install-deps: installing packages failed (see above)"
    echo "0 passed, 1 failed"; exit 1; }
DEPS=$(limited "$SETUP_LIMIT" bash tools/build-deps.sh | tail -n 1) ||
  { no_end build-deps "$SETUP_LIMIT" $? || echo "FAILED step build-deps: building dependencies failed (see above)"
    echo "0 passed, 1 failed"; exit 1; }
rm -rf "$RES"; mkdir -p "$RES"

XPIDS=()
cleanup() { wineserver -k >/dev/null 2>&1; [ ${#XPIDS[@]} -eq 0 ] || kill "${XPIDS[@]}" >/dev/null 2>&1; }
trap cleanup EXIT
# start_display NAME SCREEN: an Xvfb on a display number it picks free itself (-displayfd, so
# no other server's number is taken), ready once it has written that number; sets DISPLAY_NUM.
start_display() {
  local file=$OUT/xvfb-$1.display
  : >"$file"
  Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp -noreset 3>"$file" >"$OUT/xvfb-$1.log" 2>&1 &
  XPIDS+=($!)
  for _ in $(seq 600); do
    if [ -s "$file" ]; then DISPLAY_NUM=:$(tr -dc 0-9 <"$file"); return 0; fi
    kill -0 "${XPIDS[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAILED step display-$1: Xvfb did not start (last lines of $OUT/xvfb-$1.log)"; tail -n 20 "$OUT/xvfb-$1.log"
  exit 1
}
mkdir -p "$OUT"
# A display for the window tests; a second, room for the window at 150 %, for the shots at 144 dpi.
start_display main 1280x800x24; DISP=$DISPLAY_NUM
start_display hidpi 1920x1200x24; DISP_HI=$DISPLAY_NUM

# A fresh Wine prefix, made in the background meanwhile.
export WINEPREFIX=$OUT/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
WINEBOOT_LIMIT=900
( DISPLAY='' limited "$WINEBOOT_LIMIT" sh -c 'wineboot -i >"$1" 2>&1; wineserver -w' sh "$OUT/wineboot.log" ) &
WINEBOOT=$!

# The builds run one after another, each with every core: three at once with -j$(nproc) each
# overloaded the machine, and each build alone keeps the cores busy but for its last link. They
# compile in batches (QM_UNITY), which takes less than half the time from scratch; the fuzz
# build compiles each file of src/ alone, so that a file that needs an include it lacks still
# fails, and builds the unit tests too, all with the sanitizers. A warning in the tree's own
# files fails its build.
build() {  # name, extra cmake args...
  local name=$1; shift
  local log=$OUT/build-$name.log
  { limited "$SETUP_LIMIT" cmake -G Ninja -S "$ROOT" -B "$OUT/$name" -DCMAKE_BUILD_TYPE=Release -DQM_DEPS="$DEPS" -DQM_WERROR=ON "$@" &&
    limited --idle "$BUILD_IDLE" "$log" "$SETUP_LIMIT" ninja -C "$OUT/$name" -j"$JOBS"; } >"$log" 2>&1
  local rc=$?
  if [ $rc -ne 0 ]; then
    no_end "build-$name" "$SETUP_LIMIT" $rc "$log" || { echo "FAILED step build-$name (last lines of $log):"; tail -n 30 "$log"; }
    echo "FAIL build-$name" >>"$RES/checks.txt"
  fi
}
build linux -DQM_UNITY=ON
build win -DQM_UNITY=ON -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake"
build fuzz -DQM_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang

check() {  # name, command...: one pass/fail line per check, failed past ${STEP_LIMIT:-$CHECK_LIMIT} s
  local name=$1 limit=${STEP_LIMIT:-$CHECK_LIMIT} rc; shift
  limited "$limit" "$@" >"$RES/$name.log" 2>&1; rc=$?
  if [ $rc -eq 0 ]; then echo "PASS $name" >>"$RES/checks.txt"
  else echo "FAIL $name" >>"$RES/checks.txt"
    no_end "$name" "$limit" $rc "$RES/$name.log" || { echo "FAILED step $name (last lines of $RES/$name.log):"; tail -n 40 "$RES/$name.log"; }
  fi
}

# The layers, by the sources' includes and by what each build's objects included and refer to
# (the fuzz build compiles each file alone, so there a fault names its very file); and the
# check itself against small trees that try to get round it.
check layers python3 tools/check_layers.py "$OUT/linux" "$OUT/win" "$OUT/fuzz"
check layers-check python3 tools/check_layers_test.py
# A record member left out of its field list, or listed twice, does not compile.
STEP_LIMIT=$SETUP_LIMIT check compile-checks ctest --test-dir "$OUT/linux" -R "^compile_" --output-on-failure
# unit NAME FOLDER BINARY [VAR=VALUE...]: a Linux unit test binary, its report $RES/NAME.xml.
unit() {
  local name=$1 dir=$2 bin=$3 log=$RES/$1.log; shift 3
  [ -x "$dir/$bin" ] || return 0
  (cd "$dir" && export DISPLAY="$DISP" "$@" &&
     limited --idle "$UNIT_IDLE" "$log" "$UNIT_LIMIT" "./$bin" --gtest_output=xml:"$RES/$name.xml" >"$log" 2>&1) ||
    no_end "$name" "$UNIT_LIMIT" $? "$log" ||
    { echo "FAILED step $name (from $log):"
      grep -E '^\[  FAILED  \]|Failure|error|^SUMMARY: |^==[0-9]+==ERROR' "$log" | head -n 40; }
}
unit linux-core "$OUT/linux" quellmark_core_tests
unit linux-unit "$OUT/linux" quellmark_tests
# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer (the fuzz build): a
# memory fault, a leak or undefined behaviour ends the binary with its report.
SANITIZE=(ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
unit linux-core-sanitized "$OUT/fuzz" quellmark_core_tests "${SANITIZE[@]}"
unit linux-unit-sanitized "$OUT/fuzz" quellmark_tests "${SANITIZE[@]}"
if [ -x "$OUT/linux/quellmark_tests" ]; then
  check linux-smoke bash tools/smoke.sh "$DISP" "$OUT/linux/quellmark" "$RES/linux-window.png"
  check linux-hostile-start bash tools/hostile_start.sh "$DISP" "$OUT/linux/quellmark"
  check linux-tab-shots bash tools/shots.sh "$DISP" "$OUT/linux/quellmark_shots" "$RES/linux-shots"
  DPI=144 check linux-tab-shots-144dpi bash tools/shots.sh "$DISP_HI" "$OUT/linux/quellmark_shots" "$RES/linux-shots-144dpi"
  check linux-144dpi-scale python3 tools/dpi_check.py "$RES/linux-shots" "$RES/linux-shots-144dpi"
  check linux-journey bash tools/journey.sh "$DISP" "$OUT/linux/quellmark" "$RES/linux-journey"
  check linux-restore-window bash tools/restore_window.sh "$DISP" "$OUT/linux/quellmark" "$RES/linux-restore-window"
  check linux-confirm-keys bash tools/confirm_keys.sh "$DISP" "$OUT/linux/quellmark" "$RES/linux-confirm-keys"
  check linux-focus-keys bash tools/focus_keys.sh "$DISP" "$OUT/linux/quellmark" "$RES/linux-focus-keys"
  check linux-header-taps bash tools/header_taps.sh "$DISP" "$OUT/linux/quellmark" "$RES/linux-header-taps"
  check linux-session-end bash tools/session_end.sh "$DISP" "$OUT/linux/quellmark" "$RES/linux-session-end"
  check linux-single-copy bash tools/single_copy.sh "$DISP" "$OUT/linux/quellmark" "$RES/linux-single-copy"
  check linux-window-fit bash tools/window_fit.sh "$OUT/linux/quellmark"
  # A page added through the page table alone is built and walked by every page's tests.
  STEP_LIMIT=$SETUP_LIMIT check new-page env QM_JOBS="$JOBS" bash tools/new_page_check.sh "$OUT/linux"
fi
for f in "$OUT"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  n=$(basename "$f"); mkdir -p "$OUT/fuzz/corpus-$n"
  seeds=(); [ -d "$ROOT/tests/data/fuzz/$n" ] && seeds=("$ROOT/tests/data/fuzz/$n")
  check "$n" "$f" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -timeout=10 "$OUT/fuzz/corpus-$n" "${seeds[@]}"
done

wait "$WINEBOOT" || no_end wineboot "$WINEBOOT_LIMIT" $? "$OUT/wineboot.log" || { echo "FAILED step wineboot (last lines of $OUT/wineboot.log):"; tail -n 20 "$OUT/wineboot.log"; }
# The prefix has none of the Windows fonts the program registers: stand-ins under their names.
WINFONTS=$WINEPREFIX/drive_c/windows/Fonts; mkdir -p "$WINFONTS"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$WINFONTS/verdana.ttf"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "$WINFONTS/verdanab.ttf"
cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$WINFONTS/consola.ttf"
SYMBOLA=$(fc-match -f '%{file}' Symbola 2>/dev/null); [ -f "$SYMBOLA" ] && cp "$SYMBOLA" "$WINFONTS/seguisym.ttf"
if [ -f "$OUT/win/quellmark_tests.exe" ]; then
  wine_start
  rm -f "$OUT/win/win-core.xml" "$OUT/win/win-unit.xml"
  (cd "$OUT/win" && limited --idle "$UNIT_IDLE" "$RES/win-core.log" "$UNIT_LIMIT" wine quellmark_core_tests.exe --gtest_output=xml:win-core.xml >"$RES/win-core.log" 2>&1)
  no_end win-core "$UNIT_LIMIT" $? "$RES/win-core.log" || mv "$OUT/win/win-core.xml" "$RES/win-core.xml" 2>/dev/null ||
    { echo "FAILED step win-core: no report (last lines of $RES/win-core.log):"; tail -n 40 "$RES/win-core.log"; }
  (cd "$OUT/win" && DISPLAY=$DISP limited --idle "$UNIT_IDLE" "$RES/win-unit.log" "$UNIT_LIMIT" wine quellmark_tests.exe --gtest_output=xml:win-unit.xml >"$RES/win-unit.log" 2>&1)
  no_end win-unit "$UNIT_LIMIT" $? "$RES/win-unit.log" || mv "$OUT/win/win-unit.xml" "$RES/win-unit.xml" 2>/dev/null ||
    { echo "FAILED step win-unit: no report (last lines of $RES/win-unit.log):"; tail -n 40 "$RES/win-unit.log"; }
  grep -qE '^\[  FAILED  \]' "$RES/win-unit.log" &&
    { echo "FAILED step win-unit (from $RES/win-unit.log):"; grep -E '^\[  FAILED  \]' "$RES/win-unit.log" | head -n 40; }
  check win-smoke bash tools/smoke.sh "$DISP" "$OUT/win/quellmark.exe" "$RES/win-window.png" wine
  check win-hostile-start bash tools/hostile_start.sh "$DISP" "$OUT/win/quellmark.exe" wine
  check win-tab-shots bash tools/shots.sh "$DISP" "$OUT/win/quellmark_shots.exe" "$RES/win-shots" wine
  DPI=144 check win-tab-shots-144dpi bash tools/shots.sh "$DISP_HI" "$OUT/win/quellmark_shots.exe" "$RES/win-shots-144dpi" wine
  check win-144dpi-scale python3 tools/dpi_check.py "$RES/win-shots" "$RES/win-shots-144dpi"
  check win-journey bash tools/journey.sh "$DISP" "$OUT/win/quellmark.exe" "$RES/win-journey" wine
  check win-restore-window bash tools/restore_window.sh "$DISP" "$OUT/win/quellmark.exe" "$RES/win-restore-window" wine
  check win-confirm-keys bash tools/confirm_keys.sh "$DISP" "$OUT/win/quellmark.exe" "$RES/win-confirm-keys" wine
  check win-focus-keys bash tools/focus_keys.sh "$DISP" "$OUT/win/quellmark.exe" "$RES/win-focus-keys" wine
  check win-header-taps bash tools/header_taps.sh "$DISP" "$OUT/win/quellmark.exe" "$RES/win-header-taps" wine
  check win-session-end bash tools/session_end.sh "$DISP" "$OUT/win/quellmark.exe" "$RES/win-session-end" wine
  check win-single-copy bash tools/single_copy.sh "$DISP" "$OUT/win/quellmark.exe" "$RES/win-single-copy" wine
  # Last of the Wine checks: it ends the prefix's Wine server, which keeps the screen it first saw.
  check win-window-fit bash tools/window_fit.sh "$OUT/win/quellmark.exe" wine
fi

# The release road: a test key, keyed builds that reuse the compiled libraries, a release
# published, served on 127.0.0.1 and installed under Wine, tampered releases refused.
if [ -x "$OUT/linux/quellmark" ] && [ -f "$OUT/win/libqm_ui.a" ]; then
  STEP_LIMIT=$SETUP_LIMIT check release-road env DISPLAY="$DISP" bash tools/release-road.sh "$OUT" "$DEPS"
  tail -n 1 "$RES/release-road.log"
fi

python3 tools/summarize.py "$RES" linux-core.xml linux-unit.xml linux-core-sanitized.xml linux-unit-sanitized.xml \
  win-core.xml win-unit.xml
