#!/usr/bin/env bash
# Runs a test program of the AddressSanitizer build, and runs it once more
# only when LeakSanitizer itself crashed in its exit-time scan ("Tracer caught
# signal") after every test in it had passed (GoogleTest's report says so).
# That crash is the sanitizer's, not the program's: its stop-the-world tracer
# has been seen to fault now and then in programs that load the plug-in
# through GNUstep, leaving nothing to fix in our code, and a second run scans
# again. Every other failure, a leak report or a failed test included, stands
# at once, so real flakes still show. The output passes through as it comes.
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for attempt in 1 2; do
  rm -f "$dir/report.xml" "$dir/pipe"
  mkfifo "$dir/pipe"
  tee "$dir/err" <"$dir/pipe" >&2 &
  tee=$!
  GTEST_OUTPUT="xml:$dir/report.xml" "$@" 2>"$dir/pipe"
  rc=$?
  wait "$tee"
  [ "$rc" -ne 0 ] && [ "$attempt" = 1 ] || exit "$rc"
  grep -q 'Tracer caught signal' "$dir/err" || exit "$rc"
  grep -q '<testsuites [^>]*failures="0"[^>]*errors="0"' "$dir/report.xml" 2>/dev/null || exit "$rc"
  echo "lsan-retry.sh: LeakSanitizer's own scan crashed after the tests passed; running once more" >&2
done
