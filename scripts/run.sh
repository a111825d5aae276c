#!/usr/bin/env bash
# The main job: builds the plug-in module and the stand-in host, then renders
# the project's example riff through the plug-in into build/out/.
#   ./scripts/run.sh                 render the example (default settings)
#   ./scripts/run.sh render IN OUT [--set Name=value]... [--bypass] ...
#   ./scripts/run.sh info            plug-in identity, effect types, controls
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target zarquel-host
host=./build/dev/host/zarquel-host
if [ $# -gt 0 ]; then
  exec "$host" "$@"
fi
mkdir -p build/out
out=build/out/example-zarquel.wav
"$host" render examples/zarquel-riff.wav "$out"
echo "Wrote $out (input: examples/zarquel-riff.wav)"
