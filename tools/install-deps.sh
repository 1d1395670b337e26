#!/usr/bin/env bash
# Installs the Debian packages that are missing. Safe to run again: apt-get skips what is
# already there.
# Usage: install-deps.sh [--linux]
# With --linux only what building and running the Linux program needs (tools/run.sh);
# without it also what the Windows build, the tests and the window tests need.
set -euo pipefail
LINUX=(cmake ninja-build g++ pkg-config patch dpkg-dev ca-certificates
  libglfw3-dev libgl-dev libstb-dev libsodium-dev libcurl4-openssl-dev nlohmann-json3-dev libtomlplusplus-dev libfmt-dev
  libgtest-dev libgmock-dev libgl1-mesa-dri fontconfig fonts-dejavu-core fonts-symbola)
REST=(clang libclang-rt-14-dev libbenchmark-dev unicode-data
  xvfb x11-apps x11-utils xdotool libxext6 libxdamage1 imagemagick
  g++-mingw-w64-x86-64-posix wine wine64 autoconf automake libtool python3)
case "${1:-}" in
  --linux) PKGS=("${LINUX[@]}") ;;
  "") PKGS=("${LINUX[@]}" "${REST[@]}") ;;
  *) echo "usage: install-deps.sh [--linux]" >&2; exit 2 ;;
esac
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}" >&2
  SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
