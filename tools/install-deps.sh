#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the smoke test need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
PKGS=(cmake ninja-build g++ pkg-config clang libclang-rt-14-dev
  libglfw3-dev libgl-dev libstb-dev libsodium-dev libcurl4-openssl-dev nlohmann-json3-dev libtomlplusplus-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev unicode-data
  libgl1-mesa-dri xvfb x11-apps x11-utils xdotool libxext6 libxdamage1 imagemagick fontconfig fonts-dejavu-core fonts-symbola
  g++-mingw-w64-x86-64-posix wine wine64 autoconf automake libtool dpkg-dev patch python3 ca-certificates)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
