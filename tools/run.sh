#!/usr/bin/env bash
# Installs what is missing, builds the Linux program and starts it in a window on $DISPLAY.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${QM_BUILD:-$ROOT/build}
bash "$ROOT/tools/install-deps.sh"
DEPS=$(bash "$ROOT/tools/build-deps.sh" | tail -n 1)
cmake -G Ninja -S "$ROOT" -B "$OUT/linux" -DCMAKE_BUILD_TYPE=Release -DQM_DEPS="$DEPS" >/dev/null
ninja -C "$OUT/linux" quellmark
exec "$OUT/linux/quellmark" "$@"
