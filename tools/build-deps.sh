#!/usr/bin/env bash
# Fetches Dear ImGui, GLFW and libsodium from Debian's source archive and cross-builds
# GLFW and libsodium for Windows. Everything lives in a cache outside the checkout,
# keyed by the versions below, the cross compiler and this script; a warm cache is a no-op.
# Prints the cache folder on its last line.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
IMGUI_DIR=imgui-1.86+ds GLFW_DIR=glfw3-3.3.8 SODIUM_DIR=libsodium-1.0.18
CC_VER=$(x86_64-w64-mingw32-gcc-posix -dumpfullversion 2>/dev/null || echo none)
KEY=$(printf '%s\n' "$IMGUI_DIR" "$GLFW_DIR" "$SODIUM_DIR" "$CC_VER" | cat - "$0" "$HERE/../cmake/mingw-w64-x86_64.cmake" | sha256sum | cut -c1-16)
ROOT=${QUELLMARK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quellmark}
OUT=$ROOT/deps-$KEY
if [ -f "$OUT/.done" ]; then echo "$OUT"; exit 0; fi
WORK=$OUT.work; rm -rf "$WORK" "$OUT"; mkdir -p "$WORK"/apt/{state/lists/partial,cache/archives/partial,parts} "$WORK/src" "$OUT/win"
URI=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
[ -n "$URI" ] || URI=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list)
cat > "$WORK/apt/parts/src.sources" <<SRC
Types: deb-src
URIs: $URI
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
A=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$WORK/apt/parts" -o Dir::State="$WORK/apt/state"
   -o Dir::Cache="$WORK/apt/cache" -o APT::Sandbox::User=root)
apt-get "${A[@]}" -qq update >&2
(cd "$WORK/src" && apt-get "${A[@]}" -qq source imgui glfw3 libsodium >/dev/null 2>&1)
for d in "$IMGUI_DIR" "$GLFW_DIR" "$SODIUM_DIR"; do
  [ -d "$WORK/src/$d" ] || { echo "expected source folder $d was not fetched" >&2; exit 1; }
done
cp -a "$WORK/src/$IMGUI_DIR" "$OUT/imgui-src"
# Header-only libraries reach the cross build through links to their own folders (never /usr/include itself).
mkdir -p "$OUT/win/hdr"
for h in toml++ nlohmann fmt stb; do ln -sfn /usr/include/$h "$OUT/win/hdr/$h"; done
TC=$HERE/../cmake/mingw-w64-x86_64.cmake
( cmake -G Ninja -S "$WORK/src/$GLFW_DIR" -B "$WORK/glfw-build" -DCMAKE_TOOLCHAIN_FILE="$TC" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$OUT/win" -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF >/dev/null
  ninja -C "$WORK/glfw-build" install >/dev/null ) &
GL=$!
( cd "$WORK/src/$SODIUM_DIR" && autoreconf -i >/dev/null 2>&1
  mkdir -p "$WORK/sodium-build" && cd "$WORK/sodium-build"
  "$WORK/src/$SODIUM_DIR/configure" -q --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
    --prefix="$OUT/win" --disable-shared --enable-static --disable-dependency-tracking >/dev/null
  make -s -j"$(nproc)" install >/dev/null 2>&1 ) &
SO=$!
wait $GL; wait $SO
[ -f "$OUT/win/lib/libsodium.a" ] && [ -f "$OUT/win/lib/libglfw3.a" ] || { echo "windows dependency build failed" >&2; exit 1; }
rm -rf "$WORK"
touch "$OUT/.done"
echo "$OUT"
