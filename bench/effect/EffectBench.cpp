// The effect's block processing as the host drives it (stereo, through
// IFxRTAS::ProcessAudio, after Reset), in nanoseconds per frame:
// - Chain: the whole chain at 44100, 96000 and 192000 Hz, blocks of 32 to 1024;
// - ChainNoConvolution: the steps after the convolution alone (saturation,
//   filters, output gain, meter) at the same rates and blocks, reading a
//   fixed block as they read the convolution's output;
// - Convolution: the convolution alone, the effect's own engine and impulse,
//   at the same rates and blocks, to weigh the steps after it against;
// - Tail: silence right after a loud burst against noise, for denormal stalls;
// - VectorTanh: the saturation kernel's vector tanh alone on each kernel this
//   processor runs, in nanoseconds per value, over values in the range the
//   drive stages feed it.
// Run: build/<dir>/bench/effect/effect_bench (a Release build).
#include "ProductBundle.h"
#include "Zarquel.h"
#include "ZarquelSaturation.h"
#include "support/ZarquelTestAccess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

// The kit's path these figures were taken on (ZQ_SIMD_PATH caps it).
const bool sPathNamed = (benchmark::AddCustomContext("simd_path", KitSimd::Name(KitSimd::Best())), true);

struct Rig {
  std::unique_ptr<Zarquel> effect;
  std::vector<float> inL, inR, outL, outR;
  float* ins[2];
  float* outs[2];

  Rig(double rate, int frames)
    : effect((OpenProductBundle(), dynamic_cast<Zarquel*>(MakePlug()))),
      inL(static_cast<size_t>(frames)),
      inR(static_cast<size_t>(frames)),
      outL(static_cast<size_t>(frames)),
      outR(static_cast<size_t>(frames)),
      ins{inL.data(), inR.data()},
      outs{outL.data(), outR.data()}
  {
    effect->SetBlockSize(frames);  // the host's maximum quantum
    effect->SetSampleRate(rate);
    effect->Reset();
    // Settings that run every filter: lows cut, highs cut, highs lifted, some drive.
    const double values[] = {80.0, 12000.0, 3.0, 2.5, 1.0};
    for (int i = 0; i < 5; ++i) {
      effect->GetParamAtIdx(i)->SetValue(values[i]);
      effect->OnParamChange(i);
    }
    Fill(0.3, 1);
  }

  void Fill(double amplitude, unsigned seed)
  {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(static_cast<float>(-amplitude), static_cast<float>(amplitude));
    for (size_t i = 0; i < inL.size(); ++i) {
      inL[i] = dist(rng);
      inR[i] = dist(rng);
    }
  }

  void Block() { effect->ProcessAudio(ins, outs, static_cast<int>(inL.size())); }
};

void SetPerFrame(benchmark::State& state, int frames)
{
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["per_frame"] =
      benchmark::Counter(static_cast<double>(frames),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Chain(benchmark::State& state)
{
  const int frames = static_cast<int>(state.range(1));
  Rig rig(static_cast<double>(state.range(0)), frames);
  for (auto _ : state) {
    rig.Block();
    benchmark::DoNotOptimize(rig.outL.data());
  }
  SetPerFrame(state, frames);
}

// The steps after the convolution alone (saturation, filters, gain, meter),
// reading a fixed block of noise at about the level the convolution delivers.
void BM_ChainNoConvolution(benchmark::State& state)
{
  const int frames = static_cast<int>(state.range(1));
  Rig rig(static_cast<double>(state.range(0)), frames);
  std::vector<double> srcL(static_cast<size_t>(frames)), srcR(static_cast<size_t>(frames));
  for (size_t i = 0; i < srcL.size(); ++i) {
    srcL[i] = ZarquelChain::kInputGain * 0.2 * rig.inL[i];
    srcR[i] = ZarquelChain::kInputGain * 0.2 * rig.inR[i];
  }
  std::vector<double> l(srcL.size()), r(srcR.size());
  double* src[2] = {srcL.data(), srcR.data()};
  double* dst[2] = {l.data(), r.data()};
  for (auto _ : state) {
    ZarquelTestAccess::AfterConvolution(*rig.effect, src, dst, frames);
    benchmark::DoNotOptimize(l.data());
  }
  SetPerFrame(state, frames);
}

// The convolution alone, as the chain runs it: the gained block in, the
// output taken where it lies.
void BM_Convolution(benchmark::State& state)
{
  const int frames = static_cast<int>(state.range(1));
  Rig rig(static_cast<double>(state.range(0)), frames);
  KIT_ConvolutionEngine_Div& engine = ZarquelTestAccess::Engine(*rig.effect);
  std::vector<double> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
  double* io[2] = {l.data(), r.data()};
  for (auto _ : state) {
    for (size_t i = 0; i < l.size(); ++i) {
      l[i] = ZarquelChain::kInputGain * rig.inL[i];
      r[i] = ZarquelChain::kInputGain * rig.inR[i];
    }
    engine.Add(io, frames, 2);
    const int m = engine.Avail(frames);
    benchmark::DoNotOptimize(engine.Get()[0]);
    engine.Advance(m);
  }
  SetPerFrame(state, frames);
}

// range(0): 0 = noise throughout, 1 = silence after a loud burst.
void BM_Tail(benchmark::State& state)
{
  const int frames = 256;
  Rig rig(44100.0, frames);
  if (state.range(0) == 1) {
    rig.Fill(1.0, 2);
    for (int i = 0; i < 200; ++i) rig.Block();  // about a second of loud noise
    rig.Fill(0.0, 3);
    for (int i = 0; i < 20; ++i) rig.Block();  // past the impulse: only decaying states remain
  }
  for (auto _ : state) {
    rig.Block();
    benchmark::DoNotOptimize(rig.outL.data());
  }
  SetPerFrame(state, frames);
}

// range(0): the kernel (KitSimd::EPath).
void BM_VectorTanh(benchmark::State& state)
{
  const auto path = static_cast<KitSimd::EPath>(state.range(0));
  if (!KitSimd::Have(path)) {
    state.SkipWithError("not on this processor");
    return;
  }
  // As many values as one chunk of the kernel: both channels of 256 samples.
  std::vector<double> x(512), y(x.size());
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> dist(-6.0, 6.0);
  for (double& v : x) v = dist(rng);
  for (auto _ : state) {
    ZarquelSaturation::Tanh(x.data(), y.data(), static_cast<int>(x.size()), path);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
  state.counters["per_value"] =
      benchmark::Counter(static_cast<double>(x.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RatesAndBlocks(benchmark::internal::Benchmark* b)
{
  b->ArgNames({"rate", "block"});
  for (int rate : {44100, 96000, 192000})
    for (int block : {32, 64, 256, 1024}) b->Args({rate, block});
}

}  // namespace

BENCHMARK(BM_Chain)->Apply(RatesAndBlocks);
BENCHMARK(BM_ChainNoConvolution)->Apply(RatesAndBlocks);
BENCHMARK(BM_Convolution)->Apply(RatesAndBlocks);
BENCHMARK(BM_Tail)->ArgName("silence_after_burst")->Arg(0)->Arg(1)->MinTime(1.0);
BENCHMARK(BM_VectorTanh)
    ->ArgName("path")
    ->Arg(static_cast<int>(KitSimd::EPath::kPortable))
    ->Arg(static_cast<int>(KitSimd::EPath::kAvx2))
    ->Arg(static_cast<int>(KitSimd::EPath::kAvx512));
