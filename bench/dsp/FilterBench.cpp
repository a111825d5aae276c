// Cost per stereo frame of the filters in series (Dsp::processSeriesOn) on
// each path this processor runs: 2 to 4 sections as the effect runs them
// (low-pass and high-pass, then the tone shelf, then one more section), on
// noise, at 44100 Hz, in blocks of 16 to 1024.
//
//   cmake --preset bench && cmake --build --preset bench --target dsp_bench
//   build/bench/bench/dsp/dsp_bench --benchmark_filter=FilterSeries
//
// The "ns_per_frame" counter is wall time per stereo frame, as in
// ConvolutionBench.cpp.
#include "DspFilters.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using LP = Dsp::SimpleFilter<Dsp::RBJ::LowPass, 2>;
using HP = Dsp::SimpleFilter<Dsp::RBJ::HighPass, 2>;
using HS = Dsp::SimpleFilter<Dsp::Butterworth::HighShelf<2>, 2>;

// args = path, sections, block size.
void BM_FilterSeries(benchmark::State& state)
{
  const auto path = static_cast<KitSimd::EPath>(state.range(0));
  const int sections = static_cast<int>(state.range(1));
  const int block = static_cast<int>(state.range(2));
  if (!KitSimd::Have(path)) return state.SkipWithError("path not available on this processor");
  LP lp;
  HP hp;
  HS hs, extra;
  lp.setup(44100.0, 12000.0, 1.0);
  hp.setup(44100.0, 80.0, 1.0);
  hs.setup(2, 44100.0, 1200.0, 3.0);
  extra.setup(2, 44100.0, 5000.0, -2.0);
  // In place over a stretch of noise, block after block: the gain of one
  // half keeps the level from growing pass after pass (it sinks towards the
  // denormal guard's level instead, which costs the same: the guard keeps
  // every value normal).
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  const int frames = 4096;
  std::vector<double> l(frames), r(frames);
  for (int i = 0; i < frames; ++i) {
    l[static_cast<size_t>(i)] = u(rng);
    r[static_cast<size_t>(i)] = u(rng);
  }
  int pos = 0;
  for (auto _ : state) {
    double *bl = l.data() + pos, *br = r.data() + pos;
    if (sections == 2) Dsp::processSeriesOn(path, block, bl, br, 0.5, lp, hp);
    else if (sections == 3) Dsp::processSeriesOn(path, block, bl, br, 0.5, lp, hp, hs);
    else Dsp::processSeriesOn(path, block, bl, br, 0.5, lp, hp, hs, extra);
    benchmark::DoNotOptimize(bl);
    benchmark::DoNotOptimize(br);
    pos = (pos + block) % frames;
  }
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(block),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SeriesArgs(benchmark::internal::Benchmark* b)
{
  for (auto path : {KitSimd::EPath::kPortable, KitSimd::EPath::kAvx2})
    for (int sections : {2, 3, 4})
      for (int block : {16, 64, 256, 1024}) b->Args({static_cast<int>(path), sections, block});
}

}  // namespace

BENCHMARK(BM_FilterSeries)->Apply(SeriesArgs)->ArgNames({"path", "sections", "block"});
