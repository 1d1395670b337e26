# Sourced by the window tests: waiting for the window, looking at regions of it, and input
# that waits for its effect. Expects WID (the window) once a function is called; the argument
# is a folder for the region reader (tools/xregion.c), which is built there.
XREGION=$1/xregion
cc -O2 "$ROOT/tools/xregion.c" -o "$XREGION" -lX11 || { echo "FAIL: building tools/xregion.c failed"; return 1; }

# settled SECONDS COMMAND...: true once the command holds, false when it has not within SECONDS.
settled() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

# The first pixel in a region of the window (x y w h) with the accent green of the default
# theme ("x,y" inside the region): accent_in looks once, find_accent waits up to a minute for it.
# Before the window is mapped, and after it is gone, the X server refuses to read it: not yet, or no more.
accent_in() { "$XREGION" accent "$WID" "$@" 2>/dev/null; }
find_accent() { settled 60 accent_in "$@"; }

# The window's picture in a region (x y w h), as a fingerprint.
region_print() { "$XREGION" print "$WID" "$@" 2>/dev/null; }
# region_is "x y w h" PRINT...: true when the region shows one of the pictures given.
region_is() {
  local now p
  # shellcheck disable=SC2086
  now=$(region_print $1); shift
  for p in "$@"; do [ "$now" = "$p" ] && return 0; done
  return 1
}
region_differs() { ! region_is "$@"; }

# after_input "x y w h" COMMAND...: sends an input (the command) and waits, up to a minute,
# until the window shows its effect in the region: a picture other than before it. So the
# next input meets the window as this one left it, however busy the machine. False when the
# region did not change.
after_input() {
  local region=$1 before
  shift
  # shellcheck disable=SC2086
  before=$(region_print $region)
  "$@"
  settled 60 region_differs "$region" "$before"
}
# type_in "x y w h" TEXT: types the text a character at a time, each one shown in the region
# (the field that has the keyboard) before the next goes.
type_in() {
  local i
  for ((i = 0; i < ${#2}; i++)); do
    after_input "$1" xdotool type -- "${2:i:1}" || return 1
  done
}
