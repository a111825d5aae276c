#!/usr/bin/env bash
# The main job: builds the plug-in module and the stand-in host, then renders
# the project's example riff through the plug-in into build/out/.
#   ./scripts/run.sh                 render the example (default settings)
#   ./scripts/run.sh render IN OUT [--set Name=value]... [--bypass] ...
#   ./scripts/run.sh info            plug-in identity, effect types, controls
# Arguments go to zarquel-host as given, in the caller's folder; only the
# set-up and the build run in the checkout, and their output goes to stderr,
# so the host's stdout is its own. Once set up, a call costs little more
# than the host's own run: the packages are checked again only when their
# list has changed or the build is missing, CMake configures only a missing
# build (Ninja runs it again when a CMakeLists.txt changes), and the build
# brings up to date what changed. CMAKE_BUILD_PARALLEL_LEVEL, when set, is
# the number of build jobs.
set -euo pipefail
# The checkout, found through any links to this script.
root=$(dirname "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")")
(
  cd "$root"
  stamp=build/debian-packages.sha256
  packages=$(sha256sum <scripts/debian-packages.txt)
  if [ ! -f build/dev/build.ninja ] || [ "$(cat "$stamp" 2>/dev/null)" != "$packages" ]; then
    ./scripts/deps.sh
    mkdir -p build
    echo "$packages" >"$stamp"
  fi
  [ -f build/dev/build.ninja ] || cmake --preset dev >/dev/null
  jobs=()
  [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] || jobs=(-j "$(nproc)")
  cmake --build --preset dev "${jobs[@]}" --target zarquel-host
) >&2
host=$root/build/dev/host/zarquel-host
if [ $# -gt 0 ]; then
  exec "$host" "$@"
fi
cd "$root"
mkdir -p build/out
out=build/out/example-zarquel.wav
"$host" render examples/zarquel-riff.wav "$out"
echo "Wrote $out (input: examples/zarquel-riff.wav)"
