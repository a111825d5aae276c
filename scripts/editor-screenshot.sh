#!/usr/bin/env bash
# Takes docs/editor-window.png: `zarquel-host editor` opens the plug-in's
# editor in its AppKit window on a private Xvfb display, ImageMagick's import
# grabs that window (title bar drawn by GNUstep, as there is no window
# manager), and an interrupt closes it again.
#   ./scripts/editor-screenshot.sh [OUT.png] [--set Name=value]...
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/deps.sh scripts/screenshot-packages.txt
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target zarquel-host
out=docs/editor-window.png
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then out=$1; shift; fi
[ $# -gt 0 ] || set -- --set Drive=5 --set Tone=3
log=$(mktemp)
trap 'rm -f "$log"' EXIT
tests/support/xvfb-run.sh bash -c '
  log=$1 out=$2; shift 2
  ./build/dev/host/zarquel-host editor "$@" >"$log" 2>&1 &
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
' _ "$log" "$out" "$@"
echo "Wrote $out"
