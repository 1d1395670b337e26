#!/usr/bin/env bash
# Checks that tools/build-deps.sh may run many times at once on one empty cache: a second run
# of the whole set started while the first one builds, and two runs of the Linux set (--linux,
# as tools/run.sh asks) started meanwhile, one of them while the other builds. Each pair must
# succeed with the same folder; the Linux set must not wait for the Windows build. Takes as
# long as one fresh build (about 90 s), so it is not part of tools/test-all.sh.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
CACHE=$(mktemp -d /tmp/qm-deps-check.XXXXXX)
trap 'rm -rf "$CACHE" "$CACHE".*' EXIT
start() {  # name [--linux]: a run in the background; its pid in PIDS[name]
  QUELLMARK_CACHE=$CACHE bash "$HERE/build-deps.sh" ${2:+"$2"} >"$CACHE.$1.out" 2>"$CACHE.$1.err" &
  PIDS[$1]=$!
}
# Until a run holds a folder's lock and builds: its work folder exists (made under the lock).
building() {  # folder prefix (deps or linux)
  for _ in $(seq 1 1200); do
    compgen -G "$CACHE/$1-*.tmp.*" >/dev/null && return 0
    sleep 0.1
  done
  echo "FAIL: no run began to build $1-* within 2 minutes"; exit 1
}
declare -A PIDS RC
start full-1; building deps
start full-2
start linux-1 --linux; building linux
start linux-2 --linux
for run in full-1 full-2 linux-1 linux-2; do wait "${PIDS[$run]}"; RC[$run]=$?; done
for run in full-1 full-2 linux-1 linux-2; do echo "--- $run: exit ${RC[$run]}, folder $(tail -n 1 "$CACHE.$run.out")"; cat "$CACHE.$run.err"; done

ok=1
same() {  # run run what-the-folder-holds...
  local a b f
  a=$(tail -n 1 "$CACHE.$1.out"); b=$(tail -n 1 "$CACHE.$2.out")
  [ "${RC[$1]}" -eq 0 ] && [ "${RC[$2]}" -eq 0 ] && [ -n "$a" ] && [ "$a" = "$b" ] && [ -f "$a/.done" ] ||
    { echo "FAIL: $1 and $2 did not both succeed with one finished folder"; ok=0; return; }
  shift 2
  for f in "$@"; do [ -e "$a/$f" ] || { echo "FAIL: $a holds no $f"; ok=0; }; done
}
same full-1 full-2 imgui-src win/lib/libsodium.a win/lib/libglfw3.a
same linux-1 linux-2 imgui-src
[ -e "$(tail -n 1 "$CACHE.linux-1.out")/win" ] && { echo "FAIL: the Linux set holds the Windows libraries"; ok=0; }
# linux-1 met only the runs of the whole set: any wait of its was on their build.
grep -q "waiting for it" "$CACHE.linux-1.err" && { echo "FAIL: the Linux set waited for the Windows build"; ok=0; }
[ "$ok" = 1 ] || exit 1
echo "PASS: runs at once on one empty cache share each folder, and the Linux set does not wait for the whole one"
