#!/usr/bin/env bash
# The main job: builds the plug-in and renders audio through it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
./build/dev/tools/core-demo "$@"
