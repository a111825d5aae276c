#!/usr/bin/env bash
# Builds the release benchmarks and runs them all in one go: the effect's
# block processing with its baselines (convolution alone, direct-form
# convolution, the chain without convolution, zita-convolver, silence after a
# burst, the filters in series on each runner), the editor's redraws beside a
# plain surface copy, a whole render of audio files by zarquel-host beside
# sox and a plain copy (scripts/bench-render.sh), and the live editor's CPU
# load idle and while a knob turns, with its screen update beside a plain
# XPutImage (scripts/bench-editor.sh).
#   ./scripts/bench.sh [extra Google Benchmark flags]
# Results also go to build/bench/results/<name>.json.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"
mkdir -p build/bench/results
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(( $(nproc) - 1 ))")
for name in effect_bench dsp_bench graphics_bench pix_bench; do
  bin=$(find build/bench/bench -type f -name "$name" -perm -u+x | head -n 1)
  [ -n "$bin" ] || { echo "missing benchmark $name" >&2; exit 1; }
  echo "== $name"
  # Repetitions of different benchmarks interleaved at random, so that a
  # drift in the machine's speed weighs on a ratio's two sides alike.
  "${pin[@]}" "$bin" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="build/bench/results/$name.json" --benchmark_out_format=json "$@"
done
echo "== render (zarquel-host, sox, plain copy)"
./scripts/bench-render.sh build/bench
echo "== editor (zarquel-host editor under Xvfb, screen update, XPutImage)"
./scripts/bench-editor.sh build/bench
