# Sourced by the dependency builds: apt set to fetch source packages from Debian's archive
# into a folder of the build's own, leaving the system's package lists alone.
# debian_source_apt WORK: writes WORK/apt and sets APT_URI and APT_OPTS (apt-get's options);
# fails with a message when no Debian archive address is configured.
debian_source_apt() {
  local work=$1
  mkdir -p "$work"/apt/{state/lists/partial,cache/archives/partial,parts}
  APT_URI=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [ -n "$APT_URI" ] || APT_URI=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
  if [ -z "$APT_URI" ]; then
    echo "no Debian archive address found in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list" >&2
    return 1
  fi
  cat > "$work/apt/parts/src.sources" <<SRC
Types: deb-src
URIs: $APT_URI
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  APT_OPTS=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt/parts" -o Dir::State="$work/apt/state"
    -o Dir::Cache="$work/apt/cache" -o APT::Sandbox::User=root)
}
