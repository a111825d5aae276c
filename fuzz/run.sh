#!/usr/bin/env bash
# Runs every fuzz target in BUILD_DIR for SECONDS each, from its seed corpus
# (fuzz/<name>/corpus, when there is one), and prints the coverage each
# reached: cov (code edges of the instrumented code hit) and ft (features:
# edges with hit counts and compared values). Crashes, a target that leaves
# files in its temporary folder (each gets one of its own, as TMPDIR: the
# time limit ends a target without its exit-time clean-up), and a build
# without fuzz targets, fail the run. So does an input that takes longer
# than 10 s: the time limit is only checked between inputs, so a hang would
# otherwise run on for libFuzzer's own 20 minutes. A failing input is kept
# in the target's work folder, whose name the log gives.
set -euo pipefail
build=${1:?build dir}
seconds=${2:-20}
# This script's folder, found through any links to it.
here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
# The chunk target builds the editor, whose images come through Foundation:
# the leak suppressions of the tests apply (the Objective-C runtime's class
# tables, the bundle kept for the process), with the full unwinder they need.
export LSAN_OPTIONS="suppressions=$(dirname "$here")/tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
found=0
while IFS= read -r bin; do
  found=1
  name=$(basename "$bin"); name=${name#fuzz_}
  work=$(mktemp -d)
  seeds=()
  [ -d "$here/$name/corpus" ] && seeds=("$here/$name/corpus")
  echo "-- fuzz_$name for ${seconds}s"
  tmp=$(mktemp -d)
  TMPDIR="$tmp" "$bin" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$work/" \
    -print_final_stats=0 -close_fd_mask=1 "$work" "${seeds[@]}" 2>"$work.log" || { tail -n 60 "$work.log"; exit 1; }
  if [ -n "$(ls -A "$tmp")" ]; then
    echo "fuzz_$name left files behind in its temporary folder:"
    ls -A "$tmp" | head -n 10
    exit 1
  fi
  rmdir "$tmp"
  done_line=$(grep -E '^#[0-9]+.*DONE' "$work.log" | tail -n 1 || true)
  echo "$done_line" | awk -v t="fuzz_$name" '{
    for (i = 1; i < NF; ++i) { if ($i == "cov:") cov = $(i + 1); if ($i == "ft:") ft = $(i + 1) }
    runs = substr($1, 2)
    if (cov == "") print t ": no coverage reported"
    else print t ": cov " cov " ft " ft " after " runs " runs"
  }'
  rm -rf "$work" "$work.log"
done < <(find "$build/fuzz" -type f -name 'fuzz_*' -perm -u+x | sort)
[ "$found" = 1 ] || { echo "no fuzz targets in $build/fuzz"; exit 1; }
