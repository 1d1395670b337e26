#!/usr/bin/env bash
# Installs what the Linux program needs, builds it and starts it in a window on $DISPLAY.
# Only what that program uses: its packages and the ImGui source, not the Windows libraries
# or the tests; its files compile in batches, as the test command compiles them. Each step
# says what it does: a first start takes minutes.
# Usage: run.sh [program arguments...]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${QM_BUILD:-$ROOT/build}
START=$SECONDS
mkdir -p "$OUT"
say() { echo "run.sh [$((SECONDS - START)) s]: $*" >&2; }

say "checking the packages the Linux build needs"
bash "$ROOT/tools/install-deps.sh" --linux
say "getting the ImGui source (fetched once into the cache)"
DEPS=$(bash "$ROOT/tools/build-deps.sh" --linux | tail -n 1)
say "configuring $OUT/linux"
cmake -G Ninja -S "$ROOT" -B "$OUT/linux" -DCMAKE_BUILD_TYPE=Release -DQM_DEPS="$DEPS" -DQM_UNITY=ON >"$OUT/run-configure.log" 2>&1 ||
  { tail -n 30 "$OUT/run-configure.log" >&2; say "configuring failed (the whole log: $OUT/run-configure.log)"; exit 1; }
say "building the program in batches of files (several minutes the first time, seconds after)"
ninja -C "$OUT/linux" quellmark
say "starting $OUT/linux/quellmark"
exec "$OUT/linux/quellmark" "$@"
