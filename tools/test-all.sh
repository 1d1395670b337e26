#!/usr/bin/env bash
# Installs what is missing, builds both targets and runs every test: natively, and the
# Windows build under Wine (with Xvfb for the window tests). Ends with "N passed, N failed"
# over both targets and exits non-zero on any failure.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${QM_BUILD:-$ROOT/build}
JOBS=$(nproc)
FUZZ_SECONDS=${QM_FUZZ_SECONDS:-5}
RES=$OUT/results
cd "$ROOT"

bash tools/install-deps.sh || { echo "installing packages failed"; exit 1; }
DEPS=$(bash tools/build-deps.sh | tail -n 1) || { echo "building dependencies failed"; exit 1; }
rm -rf "$RES"; mkdir -p "$RES"

# A display for the window tests, and a fresh Wine prefix made in the background meanwhile.
export WINEPREFIX=$OUT/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
DISP=:$((90 + RANDOM % 400))
Xvfb "$DISP" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
# A second display, room for the window at 150 %, for the shots at 144 dpi.
DISP_HI=:$((500 + RANDOM % 400))
Xvfb "$DISP_HI" -screen 0 1920x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
XPID_HI=$!
cleanup() { wineserver -k >/dev/null 2>&1; kill "$XPID" "$XPID_HI" >/dev/null 2>&1; }
trap cleanup EXIT
rm -rf "$WINEPREFIX"
( DISPLAY= wineboot -i >/dev/null 2>&1 </dev/null; wineserver -w ) &
WINEBOOT=$!

configure_and_build() {  # name, extra cmake args...
  local name=$1; shift
  { cmake -G Ninja -S "$ROOT" -B "$OUT/$name" -DCMAKE_BUILD_TYPE=Release -DQM_DEPS="$DEPS" "$@" >/dev/null &&
    ninja -C "$OUT/$name" -j"$JOBS"; } >"$OUT/build-$name.log" 2>&1
}
mkdir -p "$OUT"
configure_and_build linux & LB=$!
configure_and_build win -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" & WB=$!
configure_and_build fuzz -DQM_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang & FB=$!
build_ok=1
for pair in "linux:$LB" "win:$WB" "fuzz:$FB"; do
  if ! wait "${pair#*:}"; then
    echo "BUILD FAILED: ${pair%%:*} (last lines of $OUT/build-${pair%%:*}.log)"
    tail -n 30 "$OUT/build-${pair%%:*}.log"
    echo "FAIL build-${pair%%:*}" >>"$RES/checks.txt"
    build_ok=0
  fi
done

check() {  # name, command...: one pass/fail line per check
  local name=$1; shift
  if "$@" >"$RES/$name.log" 2>&1; then echo "PASS $name" >>"$RES/checks.txt"
  else echo "FAIL $name" >>"$RES/checks.txt"; echo "--- $name failed:"; tail -n 40 "$RES/$name.log"; fi
}

if [ -x "$OUT/linux/quellmark_tests" ]; then
  (cd "$OUT/linux" && DISPLAY=$DISP ./quellmark_tests --gtest_output=xml:"$RES/linux-unit.xml" >"$RES/linux-unit.log" 2>&1) ||
    { echo "--- linux unit tests:"; grep -E '^\[  FAILED  \]|Failure|error' "$RES/linux-unit.log" | head -n 40; }
  check linux-smoke bash tools/smoke.sh "$DISP" "$OUT/linux/quellmark" "$RES/linux-window.png"
  check linux-hostile-start bash tools/hostile_start.sh "$DISP" "$OUT/linux/quellmark"
  check linux-tab-shots bash tools/shots.sh "$DISP" "$OUT/linux/quellmark_shots" "$RES/linux-shots"
  DPI=144 check linux-tab-shots-144dpi bash tools/shots.sh "$DISP_HI" "$OUT/linux/quellmark_shots" "$RES/linux-shots-144dpi"
  check linux-144dpi-scale python3 tools/dpi_check.py "$RES/linux-shots" "$RES/linux-shots-144dpi"
  check linux-journey bash tools/journey.sh "$DISP" "$OUT/linux/quellmark" "$RES/linux-journey"
fi
for f in "$OUT"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  n=$(basename "$f"); mkdir -p "$OUT/fuzz/corpus-$n"
  seeds=(); [ -d "$ROOT/tests/data/fuzz/$n" ] && seeds=("$ROOT/tests/data/fuzz/$n")
  check "$n" "$f" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -timeout=10 "$OUT/fuzz/corpus-$n" "${seeds[@]}"
done

wait "$WINEBOOT"
# The prefix has none of the Windows fonts the program registers: stand-ins under their names.
WINFONTS=$WINEPREFIX/drive_c/windows/Fonts; mkdir -p "$WINFONTS"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$WINFONTS/verdana.ttf"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "$WINFONTS/verdanab.ttf"
cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$WINFONTS/consola.ttf"
SYMBOLA=$(fc-match -f '%{file}' Symbola 2>/dev/null); [ -f "$SYMBOLA" ] && cp "$SYMBOLA" "$WINFONTS/seguisym.ttf"
if [ -f "$OUT/win/quellmark_tests.exe" ]; then
  (DISPLAY=$DISP wineserver -p; DISPLAY=$DISP wine cmd /c exit) >/dev/null 2>&1 </dev/null
  (cd "$OUT/win" && DISPLAY=$DISP wine quellmark_tests.exe --gtest_output=xml:win-unit.xml >"$RES/win-unit.log" 2>&1 </dev/null)
  mv "$OUT/win/win-unit.xml" "$RES/win-unit.xml" 2>/dev/null ||
    { echo "--- windows unit tests:"; tail -n 40 "$RES/win-unit.log"; }
  grep -E '^\[  FAILED  \]' "$RES/win-unit.log" | head -n 40
  check win-smoke bash tools/smoke.sh "$DISP" "$OUT/win/quellmark.exe" "$RES/win-window.png" wine
  check win-hostile-start bash tools/hostile_start.sh "$DISP" "$OUT/win/quellmark.exe" wine
  check win-tab-shots bash tools/shots.sh "$DISP" "$OUT/win/quellmark_shots.exe" "$RES/win-shots" wine
  DPI=144 check win-tab-shots-144dpi bash tools/shots.sh "$DISP_HI" "$OUT/win/quellmark_shots.exe" "$RES/win-shots-144dpi" wine
  check win-144dpi-scale python3 tools/dpi_check.py "$RES/win-shots" "$RES/win-shots-144dpi"
  check win-journey bash tools/journey.sh "$DISP" "$OUT/win/quellmark.exe" "$RES/win-journey" wine
fi

# The release road: a test key, keyed builds that reuse the compiled libraries, a release
# published, served on 127.0.0.1 and installed under Wine, tampered releases refused.
if [ -x "$OUT/linux/quellmark" ] && [ -f "$OUT/win/libqm_ui.a" ]; then
  check release-road env DISPLAY="$DISP" bash tools/release-road.sh "$OUT" "$DEPS"
  tail -n 1 "$RES/release-road.log"
fi

python3 tools/summarize.py "$RES" linux-unit.xml win-unit.xml
