// The audio path allocates nothing: the global allocator is replaced in this
// binary and counts every allocation made while a probe is open.
#include "CountingAllocator.h"
#include "DspFilters.h"
#include "KIT_ConvolutionEngine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Forwards any callable to the shared counter and returns how many allocations it made while the
// probe was open.
template <class F>
long Allocations(F&& f)
{
  return zqtest::AllocationsIn(f);
}

TEST(AudioPathAllocations, ProbeSeesAnAllocation)
{
  // Checks the counter itself: one known allocation must count as exactly one, so a zero below
  // means nothing was allocated.
  EXPECT_EQ(Allocations([] { zqtest::AllocateOnceForProbe(); }), 1);
}

TEST(AudioPathAllocations, EngineBlocksOfAnySizeAllocateNothing)
{
  for (int length : {0, 64, 512, 2229, 40000}) {
    KIT_ImpulseBuffer ir;
    ASSERT_EQ(ir.SetLength(length), length);
    for (int i = 0; i < length; ++i) ir.GetChannel(0)[i] = 1.0 / (1 + i);
    KIT_ConvolutionEngine_Div engine;
    // Loading an impulse is expected to allocate, even at length 0, so the engine's storage is set
    // up here and not in the blocks that follow.
    EXPECT_GT(Allocations([&] { engine.SetImpulse(&ir, 0, 0, 0, 0, 0); }), 0);

    std::vector<double> a(20000, 0.25), b(20000, -0.5);
    double* io[2] = {a.data(), b.data()};
    const long n = Allocations([&] {
      // Block sizes below, at and far above 64, in mixed order, then a reset, all under one probe.
      for (int block : {1, 17, 64, 1000, 4096, 20000, 3, 64}) {
        engine.Add(io, block, 2);
        const int m = engine.Avail(block);
        double** out = engine.Get();
        (void)out;
        engine.Advance(m);
      }
      engine.Reset();
    });
    EXPECT_EQ(n, 0) << "impulse of " << length;
  }
}

TEST(AudioPathAllocations, FilterDesignAndProcessingAllocateNothing)
{
  Dsp::SimpleFilter<Dsp::RBJ::LowPass, 2> lp;
  Dsp::SimpleFilter<Dsp::RBJ::HighPass, 2> hp;
  Dsp::SimpleFilter<Dsp::RBJ::LowShelf, 2> ls;
  Dsp::SimpleFilter<Dsp::Butterworth::HighShelf<2>, 2> hs;
  std::vector<double> a(512, 0.1), b(512, 0.2);
  double* io[2] = {a.data(), b.data()};
  const long n = Allocations([&] {
    // The coefficient setups run inside the probe too, so designing a filter must not allocate
    // either.
    lp.setup(48000.0, 8000.0, 1.0);
    hp.setup(48000.0, 40.0, 1.0);
    ls.setup(48000.0, 85.0, -10.0, 1.0);
    hs.setup(2, 48000.0, 1200.0, 2.5);
    lp.process(512, io);
    hp.process(512, io);
    ls.process(512, io);
    hs.process(512, io);
  });
  EXPECT_EQ(n, 0);
}

}  // namespace
