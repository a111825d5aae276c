#!/usr/bin/env bash
# Runs a test program on an X display of its own: the display named by
# ZQ_TEST_DISPLAY (scripts/test.sh starts one Xvfb for all the tests, through
# this script), else a private Xvfb started here on a free display number,
# local connections only, and stopped when the program ends. Never the
# user's own display.
set -u
if [ -n "${ZQ_TEST_DISPLAY:-}" ]; then
  DISPLAY="$ZQ_TEST_DISPLAY" exec "$@"
fi
dir=$(mktemp -d)
exec 3>"$dir/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 2>"$dir/log" &
xvfb=$!
exec 3>&-
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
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
DISPLAY="$display" ZQ_TEST_DISPLAY="$display" "$@"
exit $?
