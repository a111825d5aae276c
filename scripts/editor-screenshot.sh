#!/usr/bin/env bash
# Takes a picture of the editor's window, by default docs/editor-window.png:
# `zarquel-host editor` opens the plug-in's editor in its AppKit window on a
# private Xvfb display, ImageMagick's import grabs that window (title bar
# drawn by GNUstep, as there is no window manager), and an interrupt closes
# it again.
#   ./scripts/editor-screenshot.sh [OUT.png] [--set Name=value]...
# OUT and the host's arguments are taken in the caller's folder, as by
# run.sh; only the set-up and the build run in the checkout.
# CMAKE_BUILD_PARALLEL_LEVEL, when set, is the number of build jobs.
set -euo pipefail
# The checkout, found through any links to this script.
root=$(dirname "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")")
(
  cd "$root"
  ./scripts/deps.sh
  ./scripts/deps.sh scripts/screenshot-packages.txt
  cmake --preset dev >/dev/null
  jobs=()
  [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] || jobs=(-j "$(nproc)")
  cmake --build --preset dev "${jobs[@]}" --target zarquel-host
)
out=$root/docs/editor-window.png
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then out=$1; shift; fi
[ $# -gt 0 ] || set -- --set Drive=5 --set Tone=3
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$root/tests/support/xvfb-run.sh" bash -c '
  host=$1 log=$2 out=$3; shift 3
  "$host" editor "$@" >"$log" 2>&1 &
  host=$!
  for _ in $(seq 200); do
    grep -q "Editor open" "$log" && break
    kill -0 "$host" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.05
  done
  sleep 0.5  # the first timer ticks draw the controls
  import -window Zarquel "$out"
  kill -INT "$host"
  wait "$host"
' _ "$root/build/dev/host/zarquel-host" "$log" "$out" "$@"
echo "Wrote $out"
