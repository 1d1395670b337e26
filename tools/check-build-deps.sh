#!/usr/bin/env bash
# Checks that tools/build-deps.sh may run twice at once: two runs started 20 s apart on one
# empty cache must both succeed and print the same folder. Takes as long as one fresh build
# (about 90 s), so it is not part of tools/test-all.sh.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
CACHE=$(mktemp -d /tmp/qm-deps-check.XXXXXX)
trap 'rm -rf "$CACHE"' EXIT
QUELLMARK_CACHE=$CACHE bash "$HERE/build-deps.sh" >"$CACHE.first.out" 2>"$CACHE.first.err" & FIRST=$!
sleep "${QM_CHECK_GAP:-20}"   # the second run must meet the first one mid-build
QUELLMARK_CACHE=$CACHE bash "$HERE/build-deps.sh" >"$CACHE.second.out" 2>"$CACHE.second.err" & SECOND=$!
wait "$FIRST"; rc1=$?
wait "$SECOND"; rc2=$?
a=$(tail -n 1 "$CACHE.first.out"); b=$(tail -n 1 "$CACHE.second.out")
for run in first second; do echo "--- $run run's messages:"; cat "$CACHE.$run.err"; done
rm -f "$CACHE".{first,second}.{out,err}
echo "first run: exit $rc1, folder $a"
echo "second run: exit $rc2, folder $b"
if [ "$rc1" -eq 0 ] && [ "$rc2" -eq 0 ] && [ -n "$a" ] && [ "$a" = "$b" ] && [ -f "$a/.done" ]; then
  echo "PASS: both runs succeeded and printed the same folder"
else
  echo "FAIL: two runs at once on one empty cache"; exit 1
fi
