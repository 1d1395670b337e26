#!/usr/bin/env bash
# The release road, end to end. A signing key made with --release-keygen in a temporary data
# folder; keyed builds of the release-road program (tests/release_road), version N and N+1,
# that reuse the libraries of the finished builds; N+1 published with --release-publish and
# served from 127.0.0.1; then version N takes it: the Windows build under Wine downloads,
# installs and restarts into N+1, which shows its notice and removes the old executable; the
# Linux build checks everything and refuses to install. Tampered copies of the release are
# each refused with their own text and leave the running program's bytes as they were.
# Usage: release-road.sh BUILD_ROOT DEPS   (BUILD_ROOT holds the linux and win builds; Wine
# runs in $WINEPREFIX, with its server already started)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$1 DEPS=$2
R=$OUT/release-road
N=0.2.0 NEXT=0.2.1
START=$(date +%s)
rm -rf "$R"; mkdir -p "$R"
export NO_PROXY=127.0.0.1,localhost no_proxy=127.0.0.1,localhost
WINAPPDATA=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming
SPID=
cleanup() {
  [ -n "$SPID" ] && kill "$SPID" 2>/dev/null
  # The test key goes with the run.
  rm -rf "$R/data" "$WINAPPDATA/Quellmark-release"
}
trap cleanup EXIT

fails=0
ok() { echo "ok    $*"; }
# The names in a folder, sorted, one space after each.
names_in() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | tr '\n' ' '; }
bad() { echo "FAIL  $*"; fails=$((fails + 1)); }
expect_eq() {  # what, got, wanted
  if [ "$2" == "$3" ]; then ok "$1"; else bad "$1"; echo "  got:    ${2//$'\n'/$'\n'          }"; echo "  wanted: ${3//$'\n'/$'\n'          }"; fi
}
linux_env() { env -u APPDATA HOME="$R/home" XDG_DATA_HOME="$R/data" "$@"; }

# 1. The key, in a data folder of its own, readable by its owner only.
mkdir -p "$R/home"
KEYGEN=$(cd "$R" && linux_env "$OUT/linux/quellmark" --release-keygen) || bad "keygen exited $?"
KEY=$R/data/Quellmark-release/signing.key
PUB=$(sed -n 's/^Configure the release build with: -DQM_RELEASE_PUBLIC_KEY=\([0-9a-f]\{64\}\)$/\1/p' <<<"$KEYGEN")
expect_eq "keygen output" "$KEYGEN" "Created signing key: $KEY
BACK THIS FILE UP and never share it.
Public key: $PUB
Configure the release build with: -DQM_RELEASE_PUBLIC_KEY=$PUB"
[ -n "$PUB" ] || { echo "no key: stopping"; exit 1; }
expect_eq "key file and folder modes" "$(stat -c %a "$KEY" "$(dirname "$KEY")" | tr '\n' ' ')" "600 700 "
[ -e "$R/Quellmark-release" ] && bad "keygen wrote into the working folder"

# 2. Keyed builds of versions N and N+1 from the finished builds' libraries. After the first,
# the next version recompiles the build settings' file alone.
build_road() {  # target
  local t=$1 dir=$OUT/road-$1 extra=() exe=quellmark_road
  [ "$t" = win ] && extra=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake") exe=quellmark_road.exe
  for v in $N $NEXT; do
    cmake -G Ninja -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQM_DEPS="$DEPS" -DQM_PREBUILT="$OUT/$t" \
      -DQM_RELEASE_PUBLIC_KEY="$PUB" -DQM_VERSION="$v" "${extra[@]}" >"$R/build-$t-$v.log" 2>&1 &&
      ninja -C "$dir" quellmark_road >>"$R/build-$t-$v.log" 2>&1 || return 1
    mkdir -p "$R/$t-$v" && cp "$dir/$exe" "$R/$t-$v/" || return 1
  done
}
build_road linux & LB=$!
build_road win & WB=$!
wait $LB || { bad "linux keyed build (see $R/build-linux-*.log)"; exit 1; }
wait $WB || { bad "windows keyed build (see $R/build-win-*.log)"; exit 1; }
for t in linux win; do
  expect_eq "$t: the next version recompiled only the build settings' file" \
    "$(sed -n 's/.*Building CXX object .*\/\(src\/[^ ]*\)\.o\(bj\)\{0,1\}$/\1/p' "$R/build-$t-$NEXT.log" | tr '\n' ' ')" \
    "src/core/build_info.cpp "
done

# 3. The server, on an ephemeral loopback port.
WWW=$R/www; mkdir -p "$WWW"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$WWW" >"$R/server.log" 2>&1 & SPID=$!
# Waits for the port it prints, up to a minute.
for ((end = SECONDS + 60; SECONDS < end; )); do PORT=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$R/server.log" | head -n 1); [ -n "$PORT" ] && break; sleep 0.1; done
[ -n "$PORT" ] || { bad "the HTTP server did not start"; exit 1; }
BASE=http://127.0.0.1:$PORT

# 4. Version N+1 published by itself: the Windows build with the same key in its AppData, the
# Linux build for a release that is no Windows program.
mkdir -p "$WINAPPDATA/Quellmark-release" && cp "$KEY" "$WINAPPDATA/Quellmark-release/"
SHOWN=$(cd "$R" && wine "$R/win-$NEXT/quellmark_road.exe" --release-keygen 2>&1 </dev/null | tr -d '\r')
expect_eq "windows keygen shows the same key" "$(tail -n 2 <<<"$SHOWN")" "Public key: $PUB
Configure the release build with: -DQM_RELEASE_PUBLIC_KEY=$PUB"
mkdir -p "$R/win-pub" "$R/linux-pub"
(cd "$R/win-pub" && wine "$R/win-$NEXT/quellmark_road.exe" --release-publish "Road test release." --base-url "$BASE/good" \
  >"$R/win-publish.log" 2>&1 </dev/null) || bad "windows publish: $(tr -d '\r' <"$R/win-publish.log")"
(cd "$R/linux-pub" && linux_env "$R/linux-$NEXT/quellmark_road" --release-publish "Road test release." --base-url "$BASE/notmz" \
  >"$R/linux-publish.log" 2>&1) || bad "linux publish: $(cat "$R/linux-publish.log")"
WIN_EXE=$R/win-pub/release/updates/quellmark-$NEXT.exe
cmp -s "$WIN_EXE" "$R/win-$NEXT/quellmark_road.exe" || bad "the published exe is not the program that published it"
SIZE=$(stat -c %s "$WIN_EXE")

# 5. The served releases: the published ones, and copies with one thing changed each.
python3 - "$R/win-pub/release/updates" "$R/linux-pub/release/updates" "$WWW" "$BASE" "$NEXT" <<'EOF' || bad "making the served releases"
import json, pathlib, sys
win, linux, www, base, version = sys.argv[1:]
def serve(name, src, change=None, change_exe=None):
    manifest = json.loads((pathlib.Path(src) / "latest.json").read_text())
    exe = (pathlib.Path(src) / f"quellmark-{version}.exe").read_bytes()
    if change: change(manifest)
    if change_exe: exe = change_exe(exe)
    manifest["url"] = f"{base}/{name}/quellmark-{version}.exe"
    d = pathlib.Path(www) / name
    d.mkdir()
    (d / f"quellmark-{version}.exe").write_bytes(exe)
    (d / "latest.json").write_text(json.dumps(manifest, indent=2))
def flip_signature(m):
    s = m["signature"]
    m["signature"] = s[:10] + ("B" if s[10] == "A" else "A") + s[11:]
serve("good", win)
serve("signature", win, flip_signature)
serve("notes", win, lambda m: m.update(notes=m["notes"] + " And more."))
serve("size", win, change_exe=lambda b: b + b"\0")
serve("sha256", win, change_exe=lambda b: b[:len(b) // 2] + bytes([b[len(b) // 2] ^ 1]) + b[len(b) // 2 + 1:])
serve("notmz", linux)
serve("older", win, lambda m: m.update(version="0.1.9"))
EOF

# 6. Version N against each served release, in a folder of its own.
settings() {  # folder, release name
  mkdir -p "$1"
  printf '[online]\napi_url = "http://127.0.0.1:9/api"\nupdate_url = "%s/%s/latest.json"\nauto_check_updates = true\n' \
    "$BASE" "$2" >"$1/config.toml"
}
run_version_n() {  # target, release name: the program's folder
  local t=$1 name=$2 dir=$R/run-$1-$2
  mkdir -p "$dir"
  if [ "$t" = win ]; then
    cp "$R/win-$N/quellmark_road.exe" "$dir/quellmark.exe"
    settings "$WINAPPDATA/Quellmark" "$name"
    (cd "$dir" && timeout 300 wine "$dir/quellmark.exe" >"$dir.log" 2>&1 </dev/null)
  else
    cp "$R/linux-$N/quellmark_road" "$dir/quellmark"
    settings "$dir.appdata/Quellmark" "$name"
    (cd "$dir" && timeout 300 env APPDATA="$dir.appdata" HOME="$R/home" XDG_DATA_HOME="$R/data" XDG_CONFIG_HOME="$R/home/.config" \
      "$dir/quellmark" >"$dir.log" 2>&1 </dev/null)
  fi
}
report() { tr -d '\r' <"$1/road-report.txt" 2>/dev/null; }
# What a refused release leaves: the report and the very program that ran.
refused() {  # target, release name, the report's lines
  local t=$1 name=$2 dir=$R/run-$1-$2 exe=quellmark
  [ "$t" = win ] && exe=quellmark.exe
  run_version_n "$t" "$name"
  expect_eq "$t/$name: report" "$(report "$dir")" "$3"
  if cmp -s "$dir/$exe" "$R/$t-$N/quellmark_road${exe#quellmark}" && [ "$(names_in "$dir")" == "$exe road-report.txt " ]; then
    ok "$t/$name: the program's bytes are unchanged, nothing beside it"
  else
    bad "$t/$name: the program's folder changed: $(names_in "$dir")"
  fi
}

AVAILABLE="check: Version $NEXT is available."
SIGNATURE="check: Update check failed: update signature is invalid - refusing to install"
for t in win linux; do
  refused "$t" signature "$SIGNATURE"
  refused "$t" notes "$SIGNATURE"
  refused "$t" size "$AVAILABLE
toast: Update failed: downloaded update has the wrong size ($((SIZE + 1)) of $SIZE bytes)"
  refused "$t" sha256 "$AVAILABLE
toast: Update failed: downloaded update doesn't match its signed hash - refusing to install"
  refused "$t" notmz "$AVAILABLE
toast: Update failed: downloaded update is not a Windows program"
  refused "$t" older "check: You're up to date (v$N)."
done
# Linux takes every check of the good release, then refuses to put a Windows program in place.
refused linux good "$AVAILABLE
toast: Update failed: updates can only be installed by the Windows build"

# The whole road under Wine: download, install, restart into N+1, which removes N.
run_version_n win good
D=$R/run-win-good
# Version N+1 runs on by itself after the restart: its report's last line, up to two minutes.
for ((end = SECONDS + 120; SECONDS < end; )); do grep -q '^old: ' "$D/road-report.txt" 2>/dev/null && break; sleep 0.1; done
expect_eq "win/good: report across the restart" "$(report "$D")" "$AVAILABLE
installed: restarting
toast: Updated from v$N to v$NEXT.
old: removed"
if cmp -s "$D/quellmark.exe" "$WIN_EXE"; then ok "win/good: the program is now version $NEXT"; else bad "win/good: the program is not the release"; fi
expect_eq "win/good: nothing left beside it" "$(names_in "$D")" "quellmark.exe road-report.txt "

echo "release road: $((fails)) failed, $(($(date +%s) - START)) s"
[ "$fails" -eq 0 ]
