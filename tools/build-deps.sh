#!/usr/bin/env bash
# Fetches Dear ImGui, GLFW and libsodium from Debian's source archive and cross-builds
# GLFW and libsodium for Windows. Everything lives in a cache outside the checkout,
# keyed by the versions below, the cross compiler and this script; a warm cache is a no-op.
# Prints the cache folder on its last line.
#
# Usage: build-deps.sh [--linux]
# With --linux only what the Linux program needs, the ImGui source (its other libraries are
# the system's), in a cache folder of its own, or the whole set when that is built already.
# Without it the whole set, which the test command and the Windows build use.
#
# Any number of runs may start at once (two checkouts, run.sh beside test-all.sh): one builds
# each folder while the others wanting that folder wait on its lock, the build happens in a
# folder of its own and is renamed into place only when complete, so a finished folder is
# never half-written.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
IMGUI_DIR=imgui-1.86+ds GLFW_DIR=glfw3-3.3.8 SODIUM_DIR=libsodium-1.0.18
ROOT=${QUELLMARK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quellmark}
TC=$HERE/../cmake/mingw-w64-x86_64.cmake
. "$HERE/debian-source.sh"
CC_VER=$(x86_64-w64-mingw32-gcc-posix -dumpfullversion 2>/dev/null || echo none)
FULL=$ROOT/deps-$(printf '%s\n' "$IMGUI_DIR" "$GLFW_DIR" "$SODIUM_DIR" "$CC_VER" | cat - "$0" "$HERE/debian-source.sh" "$TC" | sha256sum | cut -c1-16)
case "${1:-}" in
  --linux)
    # The whole set holds the same ImGui source: a build folder configured with it by the test
    # command keeps it, and nothing recompiles for a path that changed.
    if [ -f "$FULL/.done" ]; then echo "$FULL"; exit 0; fi
    WINDOWS=0 PACKAGES=(imgui) DIRS=("$IMGUI_DIR")
    OUT=$ROOT/linux-$(printf '%s\n' linux "$IMGUI_DIR" | cat - "$0" "$HERE/debian-source.sh" | sha256sum | cut -c1-16) ;;
  "")
    WINDOWS=1 PACKAGES=(imgui glfw3 libsodium) DIRS=("$IMGUI_DIR" "$GLFW_DIR" "$SODIUM_DIR") OUT=$FULL ;;
  *) echo "usage: build-deps.sh [--linux]" >&2; exit 2 ;;
esac
if [ -f "$OUT/.done" ]; then echo "$OUT"; exit 0; fi

mkdir -p "$ROOT"
# One lock per folder: a run that needs the ImGui source alone does not wait for the Windows build.
exec 9>"$OUT.lock"
if ! flock -n 9; then
  echo "build-deps: another run is building $OUT; waiting for it" >&2
  flock 9
fi
if [ -f "$OUT/.done" ]; then echo "$OUT"; exit 0; fi
# We hold the lock, so nothing else writes here: leftovers of a killed run can go.
rm -rf "$OUT" "$OUT".tmp.*
WORK=$(mktemp -d "$OUT.tmp.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
NEW=$WORK/out   # becomes $OUT
STAGE=$WORK/stage   # installs land in $STAGE$OUT/win (DESTDIR), so their files name the final folder
mkdir -p "$WORK/src" "$NEW"

# step NAME COMMAND...: runs one step with its output in its own log; on failure names the
# step and shows the end of that log.
step() {
  local name=$1; shift
  local rc=0
  "$@" >"$WORK/$name.log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "build-deps: step '$name' failed (exit $rc); last lines of its log:" >&2
    tail -n 25 "$WORK/$name.log" >&2
    return "$rc"
  fi
}
fail() { echo "build-deps: $*" >&2; exit 1; }
say() { echo "build-deps: $*" >&2; }

debian_source_apt "$WORK" || fail "the Debian archive could not be set up (see above)"
URI=$APT_URI
A=("${APT_OPTS[@]}")
say "fetching the source of ${PACKAGES[*]} from $URI (once; kept in $OUT)"
step apt-update apt-get "${A[@]}" -q update
step fetch-sources env -C "$WORK/src" apt-get "${A[@]}" -q source "${PACKAGES[@]}"
for d in "${DIRS[@]}"; do
  [ -d "$WORK/src/$d" ] || fail "expected source folder $d was not fetched (see the step fetch-sources)"
done
cp -a "$WORK/src/$IMGUI_DIR" "$NEW/imgui-src"

if [ "$WINDOWS" = 1 ]; then
  say "building GLFW and libsodium for Windows (a few minutes)"
  mkdir -p "$NEW/win/hdr"
  # Header-only libraries reach the cross build through links to their own folders (never /usr/include itself).
  for h in toml++ nlohmann fmt stb; do ln -sfn "/usr/include/$h" "$NEW/win/hdr/$h"; done
  # GLFW and libsodium build side by side; each chain stops at its first failed step.
  ( step glfw-configure cmake -G Ninja -S "$WORK/src/$GLFW_DIR" -B "$WORK/glfw-build" -DCMAKE_TOOLCHAIN_FILE="$TC" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$OUT/win" \
      -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF &&
    step glfw-install env DESTDIR="$STAGE" ninja -C "$WORK/glfw-build" install ) &
  GL=$!
  ( mkdir -p "$WORK/sodium-build" &&
    step sodium-autoreconf env -C "$WORK/src/$SODIUM_DIR" autoreconf -i &&
    step sodium-configure env -C "$WORK/sodium-build" "$WORK/src/$SODIUM_DIR/configure" --host=x86_64-w64-mingw32 \
      CC=x86_64-w64-mingw32-gcc-posix --prefix="$OUT/win" --disable-shared --enable-static --disable-dependency-tracking &&
    step sodium-install make -C "$WORK/sodium-build" -j"$(nproc)" install DESTDIR="$STAGE" ) &
  SO=$!
  ok=1
  wait "$GL" || ok=0
  wait "$SO" || ok=0
  [ "$ok" = 1 ] || fail "the Windows dependency build failed (see the step named above)"
  cp -a "$STAGE$OUT/win/." "$NEW/win/"
  for f in lib/libsodium.a lib/libglfw3.a lib/cmake/glfw3/glfw3Config.cmake include/sodium.h; do
    [ -f "$NEW/win/$f" ] || fail "the Windows dependency build left no win/$f"
  done
fi
touch "$NEW/.done"
mv -T "$NEW" "$OUT"
echo "$OUT"
