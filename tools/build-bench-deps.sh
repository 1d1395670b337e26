#!/usr/bin/env bash
# Fetches Google Benchmark from Debian's source archive and cross-builds it for Windows, for the
# benchmarks run under Wine (never for the tests). Kept in a cache folder outside the checkout,
# keyed by its version, the cross compiler and this script; a warm cache is a no-op. Prints the
# folder to give the Windows build as -DQM_WIN_BENCHMARK=<folder> on its last line.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BENCH_DIR=benchmark-1.7.1
ROOT=${QUELLMARK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quellmark}
TC=$HERE/../cmake/mingw-w64-x86_64.cmake
. "$HERE/debian-source.sh"
CC_VER=$(x86_64-w64-mingw32-gcc-posix -dumpfullversion 2>/dev/null || echo none)
OUT=$ROOT/bench-$(printf '%s\n' "$BENCH_DIR" "$CC_VER" | cat - "$0" "$HERE/debian-source.sh" "$TC" | sha256sum | cut -c1-16)
if [ -f "$OUT/.done" ]; then echo "$OUT"; exit 0; fi
mkdir -p "$ROOT"
exec 9>"$OUT.lock"
flock 9
if [ -f "$OUT/.done" ]; then echo "$OUT"; exit 0; fi
rm -rf "$OUT" "$OUT".tmp.*
WORK=$(mktemp -d "$OUT.tmp.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/src"
debian_source_apt "$WORK" || exit 1
A=("${APT_OPTS[@]}")
echo "build-bench-deps: fetching and building Google Benchmark for Windows (once; kept in $OUT)" >&2
apt-get "${A[@]}" -q update >"$WORK/apt.log" 2>&1 || { tail -n 20 "$WORK/apt.log" >&2; exit 1; }
# The upstream source alone: Debian's packaging sets its library version from its own files.
env -C "$WORK/src" apt-get "${A[@]}" -q source --download-only "benchmark" >"$WORK/fetch.log" 2>&1 || { tail -n 20 "$WORK/fetch.log" >&2; exit 1; }
tar -C "$WORK/src" -xzf "$WORK"/src/benchmark_*.orig.tar.gz
[ -d "$WORK/src/$BENCH_DIR" ] || { echo "build-bench-deps: $BENCH_DIR was not fetched" >&2; exit 1; }
cmake -G Ninja -S "$WORK/src/$BENCH_DIR" -B "$WORK/build" -DCMAKE_TOOLCHAIN_FILE="$TC" -DCMAKE_BUILD_TYPE=Release \
  -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
  -DCMAKE_INSTALL_PREFIX="$WORK/out" >"$WORK/build.log" 2>&1 &&
  ninja -C "$WORK/build" install >>"$WORK/build.log" 2>&1 || { tail -n 25 "$WORK/build.log" >&2; exit 1; }
touch "$WORK/out/.done"
mv -T "$WORK/out" "$OUT"
echo "$OUT"
