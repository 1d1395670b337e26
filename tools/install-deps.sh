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
missing_packages() {
  missing=()
  for p in "${PKGS[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
}
missing_packages
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  # Two runs at once (two checkouts on a new machine) take turns, and apt waits for the system's
  # own package work (an automatic update) rather than failing on its lock; the one that comes
  # second finds what the first installed.
  exec 8>"${TMPDIR:-/tmp}/quellmark-install-deps.lock"
  flock 8
  missing_packages
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}" >&2
  WAIT=(-o DPkg::Lock::Timeout=1800)
  # (The package lists' lock has no such wait: while another program holds it, ask again.)
  for try in $(seq 360); do
    out=$($SUDO apt-get update -qq 2>&1) && break
    grep -q 'Could not get lock' <<<"$out" && [ "$try" -lt 360 ] || { echo "$out" >&2; exit 1; }
    sleep 5
  done
  [ -z "$out" ] || echo "$out" >&2
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${WAIT[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
