#!/usr/bin/env bash
# Times a whole render: zarquel-host against sox running the equivalent chain
# (input gain, the effect's impulse resampled to the rate as the effect does,
# two drive stages, high-pass, low-pass, treble shelf) and against a plain
# libsndfile copy of the file, on generated 60-second stereo files at 44.1,
# 96 and 192 kHz, 32-bit float and 24-bit integer. Each command is pinned to
# one core; hyperfine takes the median of several runs. Prints the medians and
# the ratios; JSON results in build/bench/results/render-*.json.
#   ./scripts/bench-render.sh [BUILD_DIR]   (default build/bench, built by bench.sh)
set -euo pipefail
# The checkout, found through any links to this script.
root=$(dirname "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")")
cd "$root"
./scripts/deps.sh scripts/bench-packages.txt
build=${1:-build/bench}
host=$build/host/zarquel-host
copy=$build/bench/render/zq_sndcopy
for bin in "$host" "$copy"; do
  [ -x "$bin" ] || { echo "missing $bin: run ./scripts/bench.sh" >&2; exit 1; }
done
work=$build/render
results=$build/results
mkdir -p "$work" "$results"
core=$(( $(nproc) - 1 ))
runs=${ZQ_BENCH_RUNS:-5}

# The effect's settings for the render, and sox's nearest equivalent.
host_settings=(--set Drive=3 --set Tone=3)
sox_chain() {  # $1: taps file
  echo "vol 3.5 fir $1 overdrive 10 overdrive 10 highpass 20 lowpass 22000 treble 3 1200"
}

# The built-in impulse stretched to the rate as the effect does, by the
# generator's own copy of that resampling.
taps() {  # $1: rate, $2: output file
  python3 - "$1" "$2" <<'PY'
import re, sys
sys.path.insert(0, "tools/impulse")
from make_impulse import stretch
rate, out = int(sys.argv[1]), sys.argv[2]
text = open("effect/ZarquelImpulse.inc").read().split("\n", 1)[1]
ir = [float(x) for x in re.findall(r"-?\d+\.\d+(?:e-?\d+)?", text)]
assert len(ir) == 512, len(ir)
open(out, "w").write("\n".join("%.9g" % t for t in stretch(ir, rate)) + "\n")
PY
}

# Wall-clock medians and their ratios, then the ratios of CPU time (user and
# system, mean), which a busy machine disturbs less.
printf '%-18s %9s %9s %9s %8s %8s %8s %8s\n' "file" "render s" "sox s" "copy s" "vs sox" "vs copy" \
  "cpu/sox" "cpu/copy"
for rate in 44100 96000 192000; do
  taps "$rate" "$work/taps-$rate.txt"
  for fmt in float 24-bit; do
    name="$rate-$fmt"
    in="$work/in-$name.wav"
    if [ ! -f "$in" ]; then
      if [ "$fmt" = float ]; then enc=(-e floating-point -b 32); else enc=(-e signed-integer -b 24); fi
      # Noise with a slow tremolo: every stage has work, nothing is silent.
      sox -q -n -r "$rate" -c 2 "${enc[@]}" "$in" synth 60 pinknoise tremolo 0.5 60 vol 0.5
    fi
    json="$results/render-$name.json"
    hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" \
      -n render "taskset -c $core $host render $in $work/out-render.wav --quiet ${host_settings[*]}" \
      -n sox "taskset -c $core sox -q -D $in $work/out-sox.wav $(sox_chain "$work/taps-$rate.txt")" \
      -n copy "taskset -c $core $copy $in $work/out-copy.wav" >"$work/hyperfine.log" 2>&1 ||
      { cat "$work/hyperfine.log" >&2; exit 1; }
    python3 - "$json" "$rate Hz, $fmt" <<'PY'
import json, sys
res = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
wall = {k: v["median"] for k, v in res.items()}
cpu = {k: v["user"] + v["system"] for k, v in res.items()}
print("%-18s %9.3f %9.3f %9.3f %8.2f %8.2f %8.2f %8.2f" % (
    sys.argv[2], wall["render"], wall["sox"], wall["copy"], wall["render"] / wall["sox"],
    wall["render"] / wall["copy"], cpu["render"] / cpu["sox"], cpu["render"] / cpu["copy"]))
PY
  done
done
