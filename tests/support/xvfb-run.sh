#!/usr/bin/env bash
# Runs a test program on an X display of its own: the display named by
# ZQ_TEST_DISPLAY (scripts/test.sh starts one Xvfb for all the tests, through
# this script), else a private Xvfb started here on a free display number,
# local connections only, and stopped when the program ends. Never the
# user's own display.
#
# GNUstep's AppKit starts its notification and pasteboard servers (gdnc,
# gpbs) on first use, as daemons that outlive the program, and every program
# of the user shares them. With the display goes a private GNUstep session:
# TEMP, the folder where GNUstep registers its servers' names, is a folder of
# this script's own, so the tests start servers of their own (never touching
# the user's or another test run's), and this script stops exactly those,
# found by that folder in their environment, when the program ends.
set -u
if [ -n "${ZQ_TEST_DISPLAY:-}" ]; then
  DISPLAY="$ZQ_TEST_DISPLAY" exec "$@"
fi
dir=$(mktemp -d)
session="$dir/gnustep"
mkdir -m 700 "$session"

# The gdnc and gpbs processes whose TEMP is this session's folder: stopped,
# by process id, with a KILL for any still there after two seconds.
stop_gnustep_servers() {
  local pids=() p
  for p in $(pgrep -x 'gdnc|gpbs'); do
    tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "TEMP=$session" && pids+=("$p")
  done
  [ "${#pids[@]}" -gt 0 ] || return 0
  kill "${pids[@]}" 2>/dev/null
  for _ in $(seq 40); do
    local alive=()
    for p in "${pids[@]}"; do running "$p" && alive+=("$p"); done
    [ "${#alive[@]}" -gt 0 ] || return 0
    pids=("${alive[@]}")
    sleep 0.05
  done
  kill -KILL "${pids[@]}" 2>/dev/null
  return 0
}

# A zombie has ended: only its parent's reaping is left.
running() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  [ "${stat:0:1}" != Z ]
}

exec 3>"$dir/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 2>"$dir/log" &
xvfb=$!
exec 3>&-
trap 'stop_gnustep_servers; kill "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
# Xvfb writes its display number once it accepts connections.
for _ in $(seq 400); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "xvfb-run.sh: Xvfb did not start" >&2
  cat "$dir/log" >&2
  exit 1
fi
# Test programs the command starts use this display too (see above).
display=":$(head -n1 "$dir/display")"
DISPLAY="$display" ZQ_TEST_DISPLAY="$display" TEMP="$session" "$@"
exit $?
