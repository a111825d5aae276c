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

# One private X display for the tests labelled xvfb (AppKit windows), shared
# through ZQ_TEST_DISPLAY; the other tests see no display at all. With it goes
# a private GNUstep session: the notification and pasteboard servers (gdnc,
# gpbs) that AppKit starts are the tests' own, and are stopped when the
# stages end (the later stages start none).
unit_stages='
echo "== tests (optimised)"
ctest --preset dev
echo "== tests (address and undefined-behaviour sanitizers)"
ctest --preset asan
'
# In the asan stage a test program runs a second time only after
# LeakSanitizer's own exit-time crash ("Tracer caught signal") in a run whose
# tests passed (tests/support/lsan-retry.sh); any other failure stands.
ZQ_TEST_DISPLAY="" tests/support/xvfb-run.sh env -u DISPLAY bash -euo pipefail -c "$unit_stages"
echo "== stress tests (thread sanitizer)"
ctest --preset tsan --no-tests=ignore

echo "== fuzz targets (short runs)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
./fuzz/run.sh build/fuzz "${ZQ_FUZZ_SECONDS:-20}"
echo "All test stages passed."
