// The convolution engine against plain direct convolution: block sizes from 1
// to beyond the output store, impulse lengths around every partition edge.
#include "KIT_ConvolutionEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<double> Direct(const std::vector<double>& x, const std::vector<double>& h)
{
  std::vector<double> y(x.size(), 0.0);
  for (size_t t = 0; t < x.size(); ++t) {
    double acc = 0.0;
    for (size_t l = 0; l < h.size() && l <= t; ++l) acc += h[l] * x[t - l];
    y[t] = acc;
  }
  return y;
}

std::vector<double> Noise(size_t n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (auto& s : v) s = u(rng);
  return v;
}

// Loads `taps` (one impulse channel) into the engine.
void Load(KIT_ConvolutionEngine_Div& engine, KIT_ImpulseBuffer& ir, const std::vector<double>& taps,
          int maxFFT = 0, int knownBlock = 0)
{
  ir.SetNumChannels(1);
  if (!taps.empty()) {
    ASSERT_EQ(ir.SetLength(static_cast<int>(taps.size())), static_cast<int>(taps.size()));
    std::copy(taps.begin(), taps.end(), ir.GetChannel(0));
  } else {
    ir.SetLength(0);
  }
  EXPECT_EQ(engine.SetImpulse(&ir, maxFFT, knownBlock, 0, 0, 0), 0);
}

// Runs x (two channels) through the engine in the given block sizes, the way
// the effect calls it, and returns what came out.
void RunBlocks(KIT_ConvolutionEngine_Div& engine, const std::vector<double>& x0,
               const std::vector<double>& x1, const std::vector<int>& blocks, std::vector<double>& y0,
               std::vector<double>& y1)
{
  y0.assign(x0.size(), 0.0);
  y1.assign(x1.size(), 0.0);
  size_t pos = 0;
  for (size_t b = 0; pos < x0.size(); ++b) {
    const int n = static_cast<int>(std::min<size_t>(blocks[b % blocks.size()], x0.size() - pos));
    std::vector<double> buf0(x0.begin() + pos, x0.begin() + pos + n);
    std::vector<double> buf1(x1.begin() + pos, x1.begin() + pos + n);
    double* io[2] = {buf0.data(), buf1.data()};
    engine.Add(io, n, 2);
    ASSERT_EQ(engine.Avail(n), n) << "block " << b << " of " << n;
    double** out = engine.Get();
    std::copy(out[0], out[0] + n, y0.begin() + pos);
    std::copy(out[1], out[1] + n, y1.begin() + pos);
    engine.Advance(n);
    EXPECT_EQ(engine.Avail(n), 0);
    pos += n;
  }
}

double MaxRelError(const std::vector<double>& got, const std::vector<double>& want)
{
  double peak = 0.0, err = 0.0;
  for (size_t i = 0; i < want.size(); ++i) {
    peak = std::max(peak, std::fabs(want[i]));
    err = std::max(err, std::fabs(got[i] - want[i]));
  }
  return peak > 0.0 ? err / peak : err;
}

class ConvolutionVsDirect : public ::testing::TestWithParam<int> {};

TEST_P(ConvolutionVsDirect, MatchesDirectConvolutionForAnyBlockSizes)
{
  const int length = GetParam();
  const std::vector<double> h = Noise(length, 7u + length);
  std::mt19937 rng(length);
  std::uniform_int_distribution<int> small(1, 300);
  std::vector<int> random;
  for (int i = 0; i < 40; ++i) random.push_back(small(rng));
  std::vector<std::vector<int>> schedules = {random, {3, 64, 1, 129, 10000, 2, 63, 65}};
  // The reference costs length x samples: the long impulses get the two
  // mixed schedules only.
  if (length <= 2229)
    schedules.insert(schedules.end(), {{1}, {17}, {64}, {255}, {256, 1, 1023}, {1000}, {4096}});
  for (const auto& blocks : schedules) {
    const size_t total = blocks.size() == 1 && blocks[0] == 1 ? 3000 : 24000;
    const std::vector<double> x0 = Noise(total, 11), x1 = Noise(total, 12);
    KIT_ImpulseBuffer ir;
    KIT_ConvolutionEngine_Div engine;
    Load(engine, ir, h);
    std::vector<double> y0, y1;
    RunBlocks(engine, x0, x1, blocks, y0, y1);
    if (length == 0) {
      EXPECT_TRUE(std::all_of(y0.begin(), y0.end(), [](double v) { return v == 0.0; }));
      continue;
    }
    EXPECT_LT(MaxRelError(y0, Direct(x0, h)), 1e-12) << "first block " << blocks[0];
    EXPECT_LT(MaxRelError(y1, Direct(x1, h)), 1e-12) << "first block " << blocks[0];
  }
}

// Around the direct taps' end (64), the 64-tap partitions' edges, the first
// impulse long enough for 256-tap partitions from tap 256 (768) and for
// 1024-tap ones from tap 1024 (3072), and the effect's lengths.
INSTANTIATE_TEST_SUITE_P(ImpulseLengths, ConvolutionVsDirect,
                         ::testing::Values(0, 1, 63, 64, 65, 127, 128, 512, 557, 767, 768, 769, 1115, 2229,
                                           3071, 3072, 4097, 9000));

TEST(ConvolutionEngine, LongImpulseUsesAllStagesAndStaysExact)
{
  // Long enough for every block size up to the largest transform: 4096-tap
  // partitions from tap 4096, 16384-tap ones from tap 16384.
  const std::vector<double> h = Noise(90000, 3);
  const std::vector<double> x0 = Noise(120000, 4), x1 = Noise(120000, 5);
  KIT_ImpulseBuffer ir;
  KIT_ConvolutionEngine_Div engine;
  Load(engine, ir, h);
  std::vector<double> y0, y1;
  RunBlocks(engine, x0, x1, {777, 5000, 31}, y0, y1);
  // Spot checks: a full direct convolution of this size takes too long.
  for (size_t t : {0ul, 100ul, 4095ul, 4096ul, 16383ul, 16384ul, 16385ul, 32768ul, 50000ul, 89999ul, 90000ul,
                   119999ul}) {
    double want = 0.0;
    for (size_t l = 0; l < h.size() && l <= t; ++l) want += h[l] * x0[t - l];
    EXPECT_NEAR(y0[t], want, 1e-10) << t;
  }
}

TEST(ConvolutionEngine, CappedTransformSizeStillExact)
{
  const std::vector<double> h = Noise(5000, 8);
  const std::vector<double> x0 = Noise(12000, 9), x1 = Noise(12000, 10);
  KIT_ImpulseBuffer ir;
  KIT_ConvolutionEngine_Div engine;
  Load(engine, ir, h, /*maxFFT=*/256);
  std::vector<double> y0, y1;
  RunBlocks(engine, x0, x1, {100, 333}, y0, y1);
  EXPECT_LT(MaxRelError(y0, Direct(x0, h)), 1e-12);
}

TEST(ConvolutionEngine, OffsetAndLimitSelectTaps)
{
  const std::vector<double> all = Noise(700, 13);
  KIT_ImpulseBuffer ir;
  ir.SetLength(700);
  std::copy(all.begin(), all.end(), ir.GetChannel(0));
  KIT_ConvolutionEngine_Div engine;
  engine.SetImpulse(&ir, 0, 0, /*maxImpulseLength=*/300, /*impulseOffset=*/100, 0);
  EXPECT_EQ(engine.GetImpulseLength(), 300);
  const std::vector<double> h(all.begin() + 100, all.begin() + 400);
  const std::vector<double> x0 = Noise(2000, 14), x1 = Noise(2000, 15);
  std::vector<double> y0, y1;
  RunBlocks(engine, x0, x1, {64}, y0, y1);
  EXPECT_LT(MaxRelError(y0, Direct(x0, h)), 1e-12);
}

TEST(ConvolutionEngine, TwoImpulseChannelsServeTheirOwnAudioChannels)
{
  // Both channels share each transform: the longer impulse reaches the
  // 256- and 1024-tap partitions, where the channels are split differently.
  struct Case {
    int length0, length1;
    size_t frames;
  };
  for (const Case& k : {Case{600, 300, 5000}, Case{6000, 5500, 12000}}) {
    const std::vector<double> h0 = Noise(k.length0, 21), h1 = Noise(k.length1, 22);
    KIT_ImpulseBuffer ir;
    ir.SetNumChannels(2);
    ASSERT_EQ(ir.SetLength(k.length0), k.length0);
    std::copy(h0.begin(), h0.end(), ir.GetChannel(0));
    std::copy(h1.begin(), h1.end(), ir.GetChannel(1));
    KIT_ConvolutionEngine_Div engine;
    engine.SetImpulse(&ir, 0, 0, 0, 0, 0);
    const std::vector<double> x0 = Noise(k.frames, 23), x1 = Noise(k.frames, 24);
    std::vector<double> y0, y1;
    RunBlocks(engine, x0, x1, {50, 64, 1}, y0, y1);
    std::vector<double> h1padded = h1;
    h1padded.resize(k.length0, 0.0);
    EXPECT_LT(MaxRelError(y0, Direct(x0, h0)), 1e-12) << k.length0;
    EXPECT_LT(MaxRelError(y1, Direct(x1, h1padded)), 1e-12) << k.length0;
  }
}

TEST(ConvolutionEngine, WholeAndPiecewiseBlocksMixInAnyOrder)
{
  // A 64-block that one Add covers whole takes taps 0..63 by FFT, one that
  // comes in pieces takes them directly; a whole block of the second stage
  // (256, or 128 with transforms capped at 256) takes the first stage's taps
  // as well. The stream must not tell which, at any switch between them,
  // across a reset left mid-block, for impulses within the first 64 taps and
  // beyond, with one or two impulse channels.
  struct Case {
    std::vector<int> lengths;  // one per impulse channel
    std::vector<int> blocks;
    size_t beforeReset;  // frames run (and then reset away) first; 0: none
    int maxFFT = 0;
  };
  const std::vector<int> mixed = {64, 32, 96, 1024, 1, 63, 65, 128, 31, 33};
  const Case cases[] = {
      {{557}, mixed, 0},
      {{2229}, mixed, 0},
      {{1}, mixed, 0},
      {{40}, mixed, 0},
      {{64}, mixed, 0},
      {{65}, mixed, 0},
      {{600, 300}, mixed, 0},
      {{64, 30}, mixed, 0},
      {{2229, 1115}, {64, 32, 32, 128}, 0},
      {{557}, {32, 64}, 0},  // whole blocks that never sit on a 64-block
      {{557}, mixed, 1037},  // reset within a block that came in pieces
      {{557}, {64}, 1037},
      {{63}, {1024}, 1024},  // reset after whole blocks only
      {{600, 300}, {64, 1}, 700},
      {{1115}, {256, 64, 256, 32, 32, 512, 1, 255}, 0},
      {{2229, 1115}, {256, 64, 192, 1024, 100}, 0},
      {{1115}, {256, 64, 256, 100}, 1300},  // reset after the first stage sat out
      {{5000}, {128, 64, 64, 256, 32, 96, 1}, 0, 256},
      // Shorter impulses: the second stage takes whole 256-blocks only and
      // catches up on the blocks that came in pieces before them.
      {{512}, {256, 64, 256, 32, 32, 512, 1, 255, 256, 1024, 100}, 0},
      {{300}, {256, 64, 256, 32, 32, 512, 1, 255, 256, 1024, 100}, 0},
      {{767}, {256, 64, 256, 32, 32, 512, 1, 255, 256, 1024, 100}, 0},
      {{767}, {64, 64, 64, 64, 64, 64, 256, 64, 32, 256, 256, 64}, 0},
      {{512, 300}, {256, 64, 192, 1024, 100}, 0},
      {{767, 700}, {256, 128, 128, 256, 256, 32, 224, 1024}, 0},
      {{512}, {256, 64, 256, 100}, 1300},  // reset after the first stage sat out
      {{767}, {64, 32, 1024, 96}, 1100},   // reset after pieces, then whole blocks
      {{385}, mixed, 0},
      {{400}, {256, 64, 256, 32, 32, 512, 1, 255, 256, 1024, 100}, 0},
      {{512}, {256, 64}, 0, 256},  // transforms capped below the second stage
  };
  for (const Case& k : cases) {
    std::vector<std::vector<double>> h;
    for (size_t c = 0; c < k.lengths.size(); ++c) h.push_back(Noise(k.lengths[c], 70u + c));
    KIT_ImpulseBuffer ir;
    ir.SetNumChannels(static_cast<int>(h.size()));
    ASSERT_EQ(ir.SetLength(k.lengths[0]), k.lengths[0]);
    for (size_t c = 0; c < h.size(); ++c)
      std::copy(h[c].begin(), h[c].end(), ir.GetChannel(static_cast<int>(c)));
    KIT_ConvolutionEngine_Div engine;
    engine.SetImpulse(&ir, k.maxFFT, 0, 0, 0, 0);
    std::vector<double> y0, y1;
    if (k.beforeReset > 0) {
      RunBlocks(engine, Noise(k.beforeReset, 71), Noise(k.beforeReset, 72), k.blocks, y0, y1);
      engine.Reset();
    }
    const std::vector<double> x0 = Noise(9000, 73), x1 = Noise(9000, 74);
    RunBlocks(engine, x0, x1, k.blocks, y0, y1);
    const std::vector<double>& h1 = h.back();
    EXPECT_LT(MaxRelError(y0, Direct(x0, h[0])), 1e-12)
        << k.lengths[0] << " taps, reset after " << k.beforeReset;
    EXPECT_LT(MaxRelError(y1, Direct(x1, h1)), 1e-12)
        << k.lengths.back() << " taps, reset after " << k.beforeReset;
  }
}

TEST(ConvolutionEngine, NothingLoadedOffersNothing)
{
  KIT_ConvolutionEngine_Div engine;
  std::vector<double> a(64, 1.0), b(64, 1.0);
  double* io[2] = {a.data(), b.data()};
  engine.Add(io, 64, 2);
  EXPECT_EQ(engine.Avail(64), 0);
  EXPECT_EQ(engine.Get()[0], nullptr);
  EXPECT_EQ(a[0], 1.0);  // the caller's samples are untouched
}

TEST(ConvolutionEngine, ResetForgetsHistoryAndPendingOutput)
{
  const std::vector<double> h = Noise(512, 30);
  KIT_ImpulseBuffer ir;
  KIT_ConvolutionEngine_Div engine;
  Load(engine, ir, h);
  const std::vector<double> x0 = Noise(3000, 31), x1 = Noise(3000, 32);
  std::vector<double> y0, y1;
  RunBlocks(engine, x0, x1, {100}, y0, y1);
  std::vector<double> a(10, 0.5), b(10, 0.5);
  double* io[2] = {a.data(), b.data()};
  engine.Add(io, 10, 2);
  engine.Reset();
  EXPECT_EQ(engine.Avail(10), 0);
  // After the reset the engine behaves as freshly loaded.
  RunBlocks(engine, x0, x1, {100}, y0, y1);
  EXPECT_LT(MaxRelError(y0, Direct(x0, h)), 1e-12);
}

TEST(ConvolutionEngine, PendingOutputIsKeptInOrderAcrossAnOversizeBlock)
{
  // A caller that leaves output pending and then sends a block larger than
  // the store still gets the stream in order.
  const std::vector<double> h = Noise(557, 40);
  KIT_ImpulseBuffer ir;
  KIT_ConvolutionEngine_Div engine;
  Load(engine, ir, h);
  const int big = KIT_ConvolutionEngine_Div::kDefaultOutputFrames + 500;
  const std::vector<double> x = Noise(300 + big, 41);
  const std::vector<double> want = Direct(x, h);
  std::vector<double> got;
  std::vector<double> a(x.begin(), x.begin() + 300), b = a;
  double* io[2] = {a.data(), b.data()};
  engine.Add(io, 300, 2);
  ASSERT_EQ(engine.Avail(1000), 300);
  got.insert(got.end(), engine.Get()[0], engine.Get()[0] + 100);
  engine.Advance(100);  // 200 stay pending
  std::vector<double> c(x.begin() + 300, x.end()), d = c;
  double* io2[2] = {c.data(), d.data()};
  engine.Add(io2, big, 2);
  while (int m = engine.Avail(1 << 30)) {
    got.insert(got.end(), engine.Get()[0], engine.Get()[0] + m);
    engine.Advance(m);
  }
  ASSERT_EQ(got.size(), x.size());
  EXPECT_LT(MaxRelError(got, want), 1e-12);
}

TEST(ConvolutionEngine, MonoCallFeedsSilenceToTheSecondChannel)
{
  const std::vector<double> h = Noise(200, 50);
  KIT_ImpulseBuffer ir;
  KIT_ConvolutionEngine_Div engine;
  Load(engine, ir, h);
  const std::vector<double> x = Noise(1000, 51);
  std::vector<double> y(x.size());
  for (size_t pos = 0; pos < x.size(); pos += 100) {
    std::vector<double> a(x.begin() + pos, x.begin() + pos + 100);
    double* io[1] = {a.data()};
    engine.Add(io, 100, 1);
    ASSERT_EQ(engine.Avail(100), 100);
    double** out = engine.Get();
    std::copy(out[0], out[0] + 100, y.begin() + pos);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(out[1][i], 0.0);
    engine.Advance(100);
  }
  EXPECT_LT(MaxRelError(y, Direct(x, h)), 1e-12);
}

TEST(ConvolutionEngine, ChannelFallenQuietIsExactSilenceOnceItsTailHasPassed)
{
  // The channels share transforms, so a quiet channel carries rounding noise
  // from the other one until its own tail has passed; after that, nothing.
  const std::vector<double> h = Noise(2229, 60);
  KIT_ImpulseBuffer ir;
  KIT_ConvolutionEngine_Div engine;
  Load(engine, ir, h);
  const size_t loud = 1000, total = 9000;
  const std::vector<double> x0 = Noise(total, 61);
  std::vector<double> x1 = Noise(total, 62);
  std::fill(x1.begin() + loud, x1.end(), 0.0);
  std::vector<double> y0, y1;
  RunBlocks(engine, x0, x1, {100, 37}, y0, y1);
  EXPECT_LT(MaxRelError(y1, Direct(x1, h)), 1e-12);
  for (size_t t = loud + h.size() - 1; t < total; ++t) ASSERT_EQ(y1[t], 0.0) << t;
  EXPECT_LT(MaxRelError(y0, Direct(x0, h)), 1e-12);
}

TEST(ImpulseBuffer, DefaultsAndLengths)
{
  KIT_ImpulseBuffer ir;
  EXPECT_EQ(ir.GetSampleRate(), 44100.0);
  EXPECT_EQ(ir.GetNumChannels(), 1);
  EXPECT_EQ(ir.GetLength(), 0);
  EXPECT_EQ(ir.GetChannel(0), nullptr);
  struct {
    int asked, got;
  } cases[] = {{557, 557}, {0, 0}, {-5, 0}, {KIT_ImpulseBuffer::kMaxLength + 1, 0}, {1, 1}};
  for (auto c : cases) {
    EXPECT_EQ(ir.SetLength(c.asked), c.got) << c.asked;
    EXPECT_EQ(ir.GetLength(), c.got);
    if (c.got) {
      const double* s = ir.GetChannel(0);
      ASSERT_NE(s, nullptr);
      EXPECT_TRUE(std::all_of(s, s + c.got, [](double v) { return v == 0.0; }));
    } else {
      EXPECT_EQ(ir.GetChannel(0), nullptr);
    }
  }
}

TEST(ImpulseBuffer, ChannelCountKeepsSamples)
{
  KIT_ImpulseBuffer ir;
  ASSERT_EQ(ir.SetLength(4), 4);
  ir.GetChannel(0)[3] = 0.25;
  ir.SetNumChannels(3);
  ASSERT_EQ(ir.GetLength(), 4);
  EXPECT_EQ(ir.GetChannel(0)[3], 0.25);
  EXPECT_EQ(ir.GetChannel(2)[3], 0.0);
  EXPECT_EQ(ir.GetChannel(3), nullptr);
  ir.SetNumChannels(99);
  EXPECT_EQ(ir.GetNumChannels(), KIT_ImpulseBuffer::kMaxChannels);
}

}  // namespace
