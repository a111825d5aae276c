#!/usr/bin/env bash
# Builds and runs every test: the unit and end-to-end suites (optimised, then
# under AddressSanitizer and UndefinedBehaviorSanitizer), the concurrency stress
# tests under ThreadSanitizer, and a short run of each fuzz target; first of
# all, the sources' format.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

echo "== source format"
./scripts/check-format.sh

jobs=$(nproc)
for preset in dev asan tsan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

echo "== tests (optimised)"
ctest --preset dev
echo "== tests (address and undefined-behaviour sanitizers)"
ctest --preset asan
echo "== stress tests (thread sanitizer)"
ctest --preset tsan --no-tests=ignore

echo "== fuzz targets (short runs)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
./fuzz/run.sh build/fuzz "${ZQ_FUZZ_SECONDS:-20}"
echo "All test stages passed."
