#!/usr/bin/env bash
# Builds and runs every test: the unit and end-to-end suites (optimised, then
# under AddressSanitizer and UndefinedBehaviorSanitizer), the concurrency stress
# tests under ThreadSanitizer, and a short run of each fuzz target; first of
# all, the sources' format. CMAKE_BUILD_PARALLEL_LEVEL, when set, is the
# number of build jobs, else one a core; CTEST_PARALLEL_LEVEL, when set, the
# number of tests run at once, else one a core (the stress tests one at a
# time, their preset naming no count).
set -euo pipefail
# The checkout, found through any links to this script.
root=$(dirname "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")")
cd "$root"
./scripts/deps.sh

echo "== source format"
./scripts/check-format.sh

build_jobs=()
[ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] || build_jobs=(-j "$(nproc)")
# Given on the command line: a test preset's own job count would win over
# CTEST_PARALLEL_LEVEL.
test_jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
for preset in dev asan tsan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "${build_jobs[@]}"
done

# One private X display for the tests labelled xvfb (AppKit windows), shared
# through ZQ_TEST_DISPLAY; the other tests see no display at all. With it goes
# a private GNUstep session: the notification and pasteboard servers (gdnc,
# gpbs) that AppKit starts are the tests' own, and are stopped when the
# stages end (the later stages start none).
unit_stages='
echo "== tests (optimised)"
ctest --preset dev -j "$1"
echo "== tests (address and undefined-behaviour sanitizers)"
ctest --preset asan -j "$1"
'
# In the asan stage a test program runs a second time only after
# LeakSanitizer's own exit-time crash ("Tracer caught signal") in a run whose
# tests passed (tests/support/lsan-retry.sh); any other failure stands.
ZQ_TEST_DISPLAY="" tests/support/xvfb-run.sh env -u DISPLAY bash -euo pipefail -c "$unit_stages" _ "$test_jobs"
echo "== stress tests (thread sanitizer)"
ctest --preset tsan --no-tests=ignore

echo "== fuzz targets (short runs)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz "${build_jobs[@]}"
./fuzz/run.sh build/fuzz "${ZQ_FUZZ_SECONDS:-20}"
echo "All test stages passed."
