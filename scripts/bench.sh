#!/usr/bin/env bash
# Builds the release benchmarks and runs them all in one go: the effect's
# block processing with its baselines (convolution alone, direct-form
# convolution, the chain without convolution, zita-convolver, silence after a
# burst, the filters in series on each runner), the editor's redraws beside a
# plain surface copy, a whole render of audio files by zarquel-host beside
# sox and a plain copy (scripts/bench-render.sh), and the live editor's CPU
# load idle and while a knob turns, with its screen update beside a plain
# XPutImage (scripts/bench-editor.sh). The chain, its steps and the engine
# beside zita-convolver run again on each narrower path the processor has
# (ZQ_SIMD_PATH, see platform/kit/KIT_Simd.h).
#   ./scripts/bench.sh [extra Google Benchmark flags]
# CMAKE_BUILD_PARALLEL_LEVEL, when set, is the number of build jobs.
# Results also go to build/bench/results/<name>.json (<name>-<path>.json for
# the narrower paths).
set -euo pipefail
# The checkout, found through any links to this script.
root=$(dirname "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")")
cd "$root"
./scripts/deps.sh
cmake --preset bench >/dev/null
jobs=()
[ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] || jobs=(-j "$(nproc)")
cmake --build --preset bench "${jobs[@]}"
mkdir -p build/bench/results
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(( $(nproc) - 1 ))")
# run NAME OUT [flags]: one benchmark binary, its repetitions of different
# benchmarks interleaved at random, so that a drift in the machine's speed
# weighs on a ratio's two sides alike.
run() {
  local name=$1 out=$2
  shift 2
  bin=$(find build/bench/bench -type f -name "$name" -perm -u+x | head -n 1)
  [ -n "$bin" ] || { echo "missing benchmark $name" >&2; exit 1; }
  "${pin[@]}" "$bin" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="build/bench/results/$out.json" --benchmark_out_format=json "$@"
}
for name in effect_bench dsp_bench graphics_bench pix_bench; do
  echo "== $name"
  run "$name" "$name" "$@"
done
# The path of the runs above (the processor's widest, unless capped); the
# narrower ones run here.
best=$(sed -n 's/.*"simd_path": "\(.*\)".*/\1/p' build/bench/results/effect_bench.json)
for path in portable avx2; do
  [ "$path" != "$best" ] || break
  echo "== effect_bench and dsp_bench, $path path"
  ZQ_SIMD_PATH=$path run effect_bench "effect_bench-$path" --benchmark_filter='BM_Chain|BM_Convolution' "$@"
  ZQ_SIMD_PATH=$path run dsp_bench "dsp_bench-$path" --benchmark_filter='BM_Engine/|BM_Zita' "$@"
done
echo "== render (zarquel-host, sox, plain copy)"
./scripts/bench-render.sh build/bench
echo "== editor (zarquel-host editor under Xvfb, screen update, XPutImage)"
./scripts/bench-editor.sh build/bench
