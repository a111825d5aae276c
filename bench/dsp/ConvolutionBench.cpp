// Cost per stereo frame of the convolution stage and its baselines, and of
// the filters and engine on silence after a loud burst versus on noise.
//
//   cmake --preset bench && cmake --build --preset bench --target dsp_bench
//   build/bench/bench/dsp/dsp_bench
//
// The "ns_per_frame" counter is wall time per stereo frame (printed as
// seconds with an SI prefix: "41.2ns" is 41.2 nanoseconds). The impulse is a
// fixed, decaying noise burst of 512 taps at 44100 Hz, stretched by linear
// interpolation to 557 taps (48000 Hz), 1115 taps (96000 Hz) and 2229 taps
// (192000 Hz), as the effect stretches its own. The context's simd_path
// names the kit's path (KIT_Simd.h), which ZQ_SIMD_PATH caps.
#include "DspFilters.h"
#include "ImpulseStretch.h"
#include "KIT_ConvolutionEngine.h"
#include "KIT_FFT.h"
#include "KIT_Simd.h"

#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The kit's path these figures were taken on (ZQ_SIMD_PATH caps it).
const bool sPathNamed = (benchmark::AddCustomContext("simd_path", KitSimd::Name(KitSimd::Best())), true);

std::vector<double> Noise(size_t n, unsigned seed, double level = 1.0)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-level, level);
  std::vector<double> v(n);
  for (auto& s : v) s = u(rng);
  return v;
}

// 512 taps at 44100 Hz, stretched to `rate` as the effect stretches its own.
std::vector<double> Impulse(double rate)
{
  const std::vector<double> noise = Noise(ImpulseStretch::kTableLength, 1, 0.3);
  float base[ImpulseStretch::kTableLength];
  for (int i = 0; i < ImpulseStretch::kTableLength; ++i)
    base[i] = static_cast<float>(noise[static_cast<size_t>(i)] * std::exp(-i / 60.0));
  std::vector<double> out(static_cast<size_t>(ImpulseStretch::Length(rate)));
  ImpulseStretch::Fill(base, rate, out.data(), static_cast<int>(out.size()));
  return out;
}

// Rate indices: 0 = 44100 Hz (512 taps), 1 = 96000 (1115), 2 = 192000 (2229),
// 3 = 48000 (557).
double RateOf(int index)
{
  const double rates[] = {44100.0, 96000.0, 192000.0, 48000.0};
  return rates[index];
}

// Time per stereo frame: the inverse of a frame rate, printed with its SI
// prefix (for example "41.2n" seconds).
void PerFrame(benchmark::State& state, int framesPerIteration)
{
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(framesPerIteration),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Our engine: args = block size, rate index.
void BM_Engine(benchmark::State& state)
{
  const int block = static_cast<int>(state.range(0));
  const std::vector<double> h = Impulse(RateOf(static_cast<int>(state.range(1))));
  KIT_ImpulseBuffer ir;
  ir.SetLength(static_cast<int>(h.size()));
  std::copy(h.begin(), h.end(), ir.GetChannel(0));
  KIT_ConvolutionEngine_Div engine;
  engine.SetImpulse(&ir, 0, 0, 0, 0, 0);
  const std::vector<double> src = Noise(block, 2);
  std::vector<double> a(block), b(block);
  for (auto _ : state) {
    std::copy(src.begin(), src.end(), a.begin());
    std::copy(src.begin(), src.end(), b.begin());
    double* io[2] = {a.data(), b.data()};
    engine.Add(io, block, 2);
    const int m = engine.Avail(block);
    double** out = engine.Get();
    std::copy(out[0], out[0] + m, a.begin());
    std::copy(out[1], out[1] + m, b.begin());
    engine.Advance(m);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetLabel(std::to_string(h.size()) + " taps");
  PerFrame(state, block);
}

// Plain direct-form convolution of the same impulse, stereo.
void BM_DirectForm(benchmark::State& state)
{
  const int block = static_cast<int>(state.range(0));
  const std::vector<double> h = Impulse(RateOf(static_cast<int>(state.range(1))));
  const int L = static_cast<int>(h.size());
  std::vector<double> hist[2] = {std::vector<double>(L - 1 + block), std::vector<double>(L - 1 + block)};
  const std::vector<double> src = Noise(block, 2);
  std::vector<double> out(block);
  for (auto _ : state) {
    for (auto& x : hist) {
      std::copy(x.end() - (L - 1), x.end(), x.begin());
      std::copy(src.begin(), src.end(), x.begin() + (L - 1));
      for (int i = 0; i < block; ++i) {
        double acc = 0.0;
        const double* xi = x.data() + L - 1 + i;
        for (int l = 0; l < L; ++l) acc += h[l] * xi[-l];
        out[i] = acc;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetLabel(std::to_string(L) + " taps");
  PerFrame(state, block);
}

// zita-convolver, 64-frame partitions and period (64 frames of latency),
// single precision, stereo with the impulse on each channel.
void BM_Zita(benchmark::State& state)
{
  const int block = 64;
  const std::vector<double> h = Impulse(RateOf(static_cast<int>(state.range(0))));
  std::vector<float> hf(h.begin(), h.end());
  Convproc conv;
  if (conv.configure(2, 2, static_cast<uint32_t>(hf.size()), block, block, block, 0.5f) ||
      conv.impdata_create(0, 0, 1, hf.data(), 0, static_cast<int32_t>(hf.size())) ||
      conv.impdata_create(1, 1, 1, hf.data(), 0, static_cast<int32_t>(hf.size())) ||
      conv.start_process(0, 0)) {
    state.SkipWithError("zita-convolver could not be set up");
    return;
  }
  const std::vector<double> src = Noise(block, 2);
  std::vector<float> a(block), b(block);
  for (auto _ : state) {
    for (int i = 0; i < block; ++i) conv.inpdata(0)[i] = conv.inpdata(1)[i] = static_cast<float>(src[i]);
    conv.process(true);
    std::copy(conv.outdata(0), conv.outdata(0) + block, a.begin());
    std::copy(conv.outdata(1), conv.outdata(1) + block, b.begin());
    benchmark::DoNotOptimize(a.data());
  }
  conv.stop_process();
  while (!conv.check_stop()) {}
  conv.cleanup();
  state.SetLabel(std::to_string(hf.size()) + " taps");
  PerFrame(state, block);
}

// The engine's transform alone, forward then inverse in place, at the sizes
// its stages use; time per pair of transforms.
void BM_FFTPair(benchmark::State& state)
{
  const int n = static_cast<int>(state.range(0));
  KIT_FFT fft(n);
  std::vector<double> re = Noise(n, 3), im = Noise(n, 4);
  for (auto _ : state) {
    fft.Forward(re.data(), im.data(), re.data(), im.data());
    fft.Inverse(re.data(), im.data(), re.data(), im.data());
    for (int i = 0; i < n; ++i) {
      re[i] *= 1.0 / n;
      im[i] *= 1.0 / n;
    }
    benchmark::DoNotOptimize(re.data());
  }
}

// Denormal check: after a loud burst, silence (the states decay towards the
// denormal range) must cost no more than noise. arg 0 = noise, 1 = silence.
constexpr int kDenormBlock = 256;

// process(io) runs one block of both channels in place: `bursts` loud blocks
// first, then the timed blocks of noise or silence.
template <class Process>
void AfterBurst(benchmark::State& state, int bursts, Process process)
{
  const bool silence = state.range(0) == 1;
  std::vector<double> a(kDenormBlock), b(kDenormBlock);
  const std::vector<double> burst = Noise(kDenormBlock, 5, 10.0);
  const std::vector<double> noise = Noise(kDenormBlock, 6, 0.5);
  double* io[2] = {a.data(), b.data()};
  for (int i = 0; i < bursts; ++i) {
    a = burst;
    b = burst;
    process(io);
  }
  for (auto _ : state) {
    if (silence) {
      std::fill(a.begin(), a.end(), 0.0);
      std::fill(b.begin(), b.end(), 0.0);
    } else {
      a = noise;
      b = noise;
    }
    process(io);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetLabel(silence ? "silence after burst" : "noise");
  PerFrame(state, kDenormBlock);
}

template <class Filter>
void BM_FilterAfterBurst(benchmark::State& state, Filter filter)
{
  AfterBurst(state, 4, [&filter](double** io) { filter.process(kDenormBlock, io); });
}

void BM_LowPassAfterBurst(benchmark::State& state)
{
  Dsp::SimpleFilter<Dsp::RBJ::LowPass, 2> f;
  f.setup(192000.0, 1000.0, 1.0);
  BM_FilterAfterBurst(state, f);
}

void BM_LowShelfAfterBurst(benchmark::State& state)
{
  Dsp::SimpleFilter<Dsp::RBJ::LowShelf, 2> f;
  f.setup(192000.0, 85.0, 10.0, 1.0);
  BM_FilterAfterBurst(state, f);
}

void BM_HighShelfAfterBurst(benchmark::State& state)
{
  Dsp::SimpleFilter<Dsp::Butterworth::HighShelf<2>, 2> f;
  f.setup(2, 44100.0, 1200.0, 10.0);
  BM_FilterAfterBurst(state, f);
}

void BM_EngineAfterBurst(benchmark::State& state)
{
  const std::vector<double> h = Impulse(192000.0);
  KIT_ImpulseBuffer ir;
  ir.SetLength(static_cast<int>(h.size()));
  std::copy(h.begin(), h.end(), ir.GetChannel(0));
  KIT_ConvolutionEngine_Div engine;
  engine.SetImpulse(&ir, 0, 0, 0, 0, 0);
  AfterBurst(state, 1, [&engine](double** io) {
    engine.Add(io, kDenormBlock, 2);
    engine.Advance(engine.Avail(kDenormBlock));
    benchmark::DoNotOptimize(engine.Get());
  });
}

void EngineArgs(benchmark::internal::Benchmark* b)
{
  for (int rate : {0, 1, 2})
    for (int block : {32, 64, 256, 1024}) b->Args({block, rate});
}

// The engine at 48000 Hz too, where zita-convolver is measured as well.
void EngineAndZitaArgs(benchmark::internal::Benchmark* b)
{
  EngineArgs(b);
  for (int block : {32, 64, 256, 1024}) b->Args({block, 3});
}

}  // namespace

BENCHMARK(BM_Engine)->Apply(EngineAndZitaArgs)->ArgNames({"block", "rate"});
BENCHMARK(BM_DirectForm)->Apply(EngineArgs)->ArgNames({"block", "rate"});
BENCHMARK(BM_Zita)->DenseRange(0, 3)->ArgName("rate");
BENCHMARK(BM_FFTPair)->Arg(128)->Arg(2048)->Arg(16384)->ArgName("size");
BENCHMARK(BM_LowPassAfterBurst)->DenseRange(0, 1)->ArgName("silence");
BENCHMARK(BM_LowShelfAfterBurst)->DenseRange(0, 1)->ArgName("silence");
BENCHMARK(BM_HighShelfAfterBurst)->DenseRange(0, 1)->ArgName("silence");
BENCHMARK(BM_EngineAfterBurst)->DenseRange(0, 1)->ArgName("silence");
