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

# One private X display for the tests labelled xvfb (AppKit windows): a free
# display number, local connections only, stopped on exit.
xvfb_dir=$(mktemp -d)
exec 3>"$xvfb_dir/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 2>"$xvfb_dir/log" &
xvfb_pid=$!
exec 3>&-
trap 'kill "$xvfb_pid" 2>/dev/null; rm -rf "$xvfb_dir"' EXIT
for _ in $(seq 400); do
  [ -s "$xvfb_dir/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null && break
  sleep 0.05
done
[ -s "$xvfb_dir/display" ] || { cat "$xvfb_dir/log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export ZQ_TEST_DISPLAY=":$(head -n1 "$xvfb_dir/display")"

echo "== tests (optimised)"
ctest --preset dev
echo "== tests (address and undefined-behaviour sanitizers)"
# The asan test preset runs a failed test once more: LeakSanitizer's exit-time
# scan itself now and then crashes ("Tracer caught signal 11") in programs
# that load the plug-in with GNUstep's threads, after every test has passed.
# In a fresh build it always does so after ModuleTest.SavedChunkBytes, which
# that preset therefore leaves to the optimised stage.
ctest --preset asan
echo "== stress tests (thread sanitizer)"
ctest --preset tsan --no-tests=ignore

echo "== fuzz targets (short runs)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
./fuzz/run.sh build/fuzz "${ZQ_FUZZ_SECONDS:-20}"
echo "All test stages passed."
