// The filter designs against their formulas, and the two-channel runner.
#include "DspFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <complex>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

namespace {

// Checks the Dsp filter designs against the cookbook formulas and fixed coefficient values, and
// checks the two-channel SimpleFilter runner against a plain per-sample reference. Small helpers
// convert a complex response to decibels, evaluate a biquad straight from its coefficients and run
// a direct form II reference. For series processing, ExpectSeriesIsTheFiltersInTurn makes two
// copies of a set of filters. It runs one copy through processSeriesOn on one SIMD path and the
// other through each filter's process() followed by a gain, then compares outputs and section
// states bit for bit using Same and States. Paths limits this to the paths the processor reports
// it can run.
constexpr double kPi = 3.14159265358979323846;

// Converts a magnitude to decibels, for example |h| = 4 gives about 12.04 dB; a zero magnitude
// gives minus infinity.
double Db(std::complex<double> h) { return 20.0 * std::log10(std::abs(h)); }

// Magnitude of a cookbook biquad written directly from its coefficients.
double CookbookMag(double b0, double b1, double b2, double a0, double a1, double a2, double f, double fs)
{
  // z^-1 on the unit circle at frequency f, that is e^(-j 2 pi f / fs); at f = fs / 4 this is -j.
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);
  // a0 stays in the denominator, so the cookbook coefficients can be passed unnormalised.
  return std::abs((b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1));
}

TEST(RbjDesigns, MatchCookbookFormulas)
{
  const double fs = 48000.0;
  const struct {
    double f0, q;
  } cases[] = {{1000.0, 1.0}, {22000.0 * 0.9, 1.0}, {20.0, 0.707}, {8000.0, 4.0}};
  for (const auto& c : cases) {
    // For 1000 Hz at 48 kHz, w0 is about 0.1309 rad; alpha = sin(w0) / 2Q sets the resonance.
    const double w0 = 2.0 * kPi * c.f0 / fs, cs = std::cos(w0), alpha = std::sin(w0) / (2.0 * c.q);
    Dsp::RBJ::LowPass lp;
    Dsp::RBJ::HighPass hp;
    lp.setup(fs, c.f0, c.q);
    hp.setup(fs, c.f0, c.q);
    // The library's response() takes frequency as a fraction of fs, so each probe is divided by
    // fs. The probes include the corner itself, and for the 19800 Hz case 20000 Hz lies above it.
    for (double f : {10.0, 100.0, c.f0, 5000.0, 20000.0}) {
      EXPECT_NEAR(std::abs(lp.response(f / fs)),
                  CookbookMag((1 - cs) / 2, 1 - cs, (1 - cs) / 2, 1 + alpha, -2 * cs, 1 - alpha, f, fs),
                  1e-9);
      EXPECT_NEAR(std::abs(hp.response(f / fs)),
                  CookbookMag((1 + cs) / 2, -(1 + cs), (1 + cs) / 2, 1 + alpha, -2 * cs, 1 - alpha, f, fs),
                  1e-9);
    }
    // At the corner both have gain Q (second order, w = w0).
    EXPECT_NEAR(std::abs(lp.response(c.f0 / fs)), c.q, 1e-9);
    EXPECT_NEAR(std::abs(hp.response(c.f0 / fs)), c.q, 1e-9);
  }
}

TEST(RbjDesigns, LowShelfGainAndSlope)
{
  const struct {
    double fs, f0, gain;
  } cases[] = {{44100.0, 300.0, -2.5}, {48000.0, 85.0, -10.0}, {96000.0, 85.0, 10.0}, {192000.0, 300.0, 0.0}};
  for (const auto& c : cases) {
    Dsp::RBJ::LowShelf ls;
    ls.setup(c.fs, c.f0, c.gain, 1.0);
    EXPECT_NEAR(Db(ls.response(1e-7)), c.gain, 1e-6);             // DC: the full gain
    EXPECT_NEAR(Db(ls.response(0.5)), 0.0, 1e-6);                 // Nyquist: unity
    // Half the dB at the corner: the -10 dB case must read -5 dB at 85 Hz.
    EXPECT_NEAR(Db(ls.response(c.f0 / c.fs)), c.gain / 2, 1e-6);  // corner: half the dB
    // Cookbook coefficients, written out.
    const double A = std::pow(10.0, c.gain / 40.0), w0 = 2 * kPi * c.f0 / c.fs, cs = std::cos(w0);
    // With shelf slope S = 1 the cookbook term (A + 1/A)(1/S - 1) + 2 reduces to 2, so alpha =
    // sin(w0) / sqrt(2).
    const double alpha = std::sin(w0) / 2 * std::sqrt((A + 1 / A) * (1 / 1.0 - 1) + 2),
                 sa = 2 * std::sqrt(A) * alpha;
    // Three times the corner lies on the slope rather than on either plateau, so it checks the
    // shape between them.
    const double f = 3 * c.f0;
    EXPECT_NEAR(std::abs(ls.response(f / c.fs)),
                CookbookMag(A * ((A + 1) - (A - 1) * cs + sa), 2 * A * ((A - 1) - (A + 1) * cs),
                            A * ((A + 1) - (A - 1) * cs - sa), (A + 1) + (A - 1) * cs + sa,
                            -2 * ((A - 1) + (A + 1) * cs), (A + 1) + (A - 1) * cs - sa, f, c.fs),
                1e-12);
  }
}

// The cookbook designs and the runner, pinned bit for bit: the effect's sound
// at Tone <= 0 depends on nothing else, so any change here must be deliberate.
TEST(RbjDesigns, PinnedBitForBit)
{
  struct Row {
    const char* what;
    Dsp::Biquad design;
    double b0, b1, b2, a1, a2;
  };
  auto lp = [](double fs, double f0) {
    Dsp::RBJ::LowPass d;
    d.setup(fs, f0, 1.0);
    // d[0] returns the design's first stage as a Biquad, which carries the coefficient getters
    // compared below.
    return d[0];
  };
  auto hp = [](double fs, double f0) {
    Dsp::RBJ::HighPass d;
    d.setup(fs, f0, 1.0);
    return d[0];
  };
  auto ls = [](double fs, double f0, double gain) {
    Dsp::RBJ::LowShelf d;
    d.setup(fs, f0, gain, 1.0);
    return d[0];
  };
  // Hexadecimal float literals are exact doubles, so the EXPECT_EQ checks below compare every bit
  // of each coefficient.
  const Row rows[] = {
      {"low-pass 44100 22000", lp(44100, 22000), 0x1.fe2d2398075b5p-1, 0x1.fe2d2398075b5p+0,
       0x1.fe2d2398075b5p-1, 0x1.fe2b7b65e005bp+0, 0x1.fc5d97945d61ep-1},
      {"low-pass 48000 1000", lp(48000, 1000), 0x1.0728fec006687p-8, 0x1.0728fec006687p-7,
       0x1.0728fec006687p-8, -0x1.dc854389c37d9p+0, 0x1.c143cf09872e6p-1},
      {"high-pass 44100 20", hp(44100, 20), 0x1.ff4541199337cp-1, -0x1.ff4541199337cp+0, 0x1.ff4541199337cp-1,
       -0x1.ff44fd155e798p+0, 0x1.fe8b0a3b8febfp-1},
      {"high-pass 96000 1000", hp(96000, 1000), 0x1.ef4198561f33cp-1, -0x1.ef4198561f33cp+0,
       0x1.ef4198561f33cp-1, -0x1.eeb9b883b7387p+0, 0x1.df92f0510e5e2p-1},
      {"low shelf 44100 85 +10", ls(44100, 85, 10), 0x1.01485909139b6p+0, -0x1.fcb0813e2de08p+0,
       0x1.f6f247dd353dap-1, -0x1.fcb64fab69304p+0, 0x1.f9775d14e5d4bp-1},
      {"low shelf 192000 85 +40", ls(192000, 85, 40), 0x1.016fe3e9d3067p+0, -0x1.ffabf756ad60bp+0,
       0x1.fc82497b047c2p-1, -0x1.ffae7982711f6p+0, 0x1.ff5d0cf7230b1p-1},
      {"low shelf 48000 85 -10", ls(48000, 85, -10), 0x1.fda78b55e39a3p-1, -0x1.faa5c8c7e5e15p+0,
       0x1.f7ad0dda22346p-1, -0x1.faa0e72fc4edp+0, 0x1.f55e5c6047b71p-1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Exact equality: any change in the order of floating-point operations in a design fails here.
    EXPECT_EQ(r.design.getB0(), r.b0);
    EXPECT_EQ(r.design.getB1(), r.b1);
    EXPECT_EQ(r.design.getB2(), r.b2);
    EXPECT_EQ(r.design.getA1(), r.a1);
    EXPECT_EQ(r.design.getA2(), r.a2);
  }

  // The runner's output on a fixed input, both channels.
  Dsp::SimpleFilter<Dsp::RBJ::LowShelf, 2> f;
  f.setup(48000, 85, 10, 1);
  std::vector<double> a(200, 0.0), b(200, 0.0);
  // a gets a unit impulse, while b gets -0.5 then 0.25; the channels differ after sample 0, so a
  // swap or mix-up between them would show.
  a[0] = 1.0;
  b[0] = -0.5;
  b[1] = 0.25;
  double* io[2] = {a.data(), b.data()};
  // process() filters both buffers in place, one pointer per channel.
  f.process(200, io);
  const struct {
    int i;
    double a, b;
  } samples[] = {{0, 0x1.012d9c0ca6968p+0, -0x1.012d9c0ca6968p-1},
                 {1, 0x1.2e482f19e2c8p-7, 0x1.f8e8f6a07e16cp-3},
                 {2, 0x1.2f9bc00814f4p-7, -0x1.30ef50f64728p-9},
                 {50, 0x1.4a348dace6p-7, -0x1.4a220dad7bp-9},
                 {199, 0x1.79033f8a04p-8, -0x1.7687578ef4p-10}};
  for (const auto& s : samples) {
    EXPECT_EQ(a[static_cast<size_t>(s.i)], s.a) << s.i;
    EXPECT_EQ(b[static_cast<size_t>(s.i)], s.b) << s.i;
  }
}

TEST(ButterworthHighShelf, WorkedDesign)
{
  // 1200 Hz, +10 dB, 44100 Hz, order 2: the published coefficients.
  Dsp::Butterworth::HighShelf<2> hs;
  // Arguments are order, fs, corner and gain in dB; order 2 yields a single biquad stage.
  hs.setup(2, 44100.0, 1200.0, 10.0);
  ASSERT_EQ(hs.getNumStages(), 1);
  EXPECT_NEAR(hs[0].getB0(), 2.947830532084, 1e-12);
  EXPECT_NEAR(hs[0].getB1(), -5.361885341311, 1e-12);
  EXPECT_NEAR(hs[0].getB2(), 2.458522970352, 1e-12);
  EXPECT_NEAR(hs[0].getA1(), -1.680373976184, 1e-12);
  EXPECT_NEAR(hs[0].getA2(), 0.724842137309, 1e-12);
}

TEST(ButterworthHighShelf, UnityAtZeroHertzHalfTheGainAtTheCornerFullGainAtNyquist)
{
  const struct {
    int order;
    double fs, f0, gain;
  } cases[] = {{2, 44100.0, 1200.0, 10.0},   {2, 48000.0, 1200.0, -2.5}, {2, 96000.0, 1200.0, 0.1},
               {2, 192000.0, 1200.0, -10.0}, {2, 44100.0, 6000.0, 2.5},  {2, 8000.0, 3000.0, 10.0},
               {1, 48000.0, 1000.0, 6.0},    {3, 48000.0, 1000.0, 6.0},  {4, 96000.0, 3000.0, -4.0},
               {5, 44100.0, 500.0, 9.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "order " << c.order << ", " << c.fs << " Hz, corner " << c.f0 << ", "
                                    << c.gain << " dB");
    Dsp::Butterworth::HighShelf<6> hs;
    hs.setup(c.order, c.fs, c.f0, c.gain);
    // Stages are (order + 1) / 2: order 5 gives 3 and order 1 gives 1.
    EXPECT_EQ(hs.getNumStages(), (c.order + 1) / 2);
    EXPECT_NEAR(Db(hs.response(0.0)), 0.0, 1e-9);
    EXPECT_NEAR(Db(hs.response(c.f0 / c.fs)), c.gain / 2, 1e-9);
    EXPECT_NEAR(Db(hs.response(0.5)), c.gain, 1e-9);
    // A shelf: between the plateaus, never beyond them (no overshoot).
    double last = 0.0;
    // Frequencies step by fs / 200 from fs / 200 up to just below Nyquist, so sampling density
    // scales with each case's rate.
    for (double f = c.fs / 200; f < c.fs / 2; f += c.fs / 200) {
      const double db = Db(hs.response(f / c.fs));
      EXPECT_LE(std::fabs(db), std::fabs(c.gain) + 1e-9) << f;
      // Multiplying by the sign of the gain checks cuts and boosts alike for a never-falling
      // curve; last starts at 0 dB, the DC value.
      EXPECT_GE(db * (c.gain < 0 ? -1 : 1), last * (c.gain < 0 ? -1 : 1) - 1e-9) << f;
      last = db;
    }
  }
}

TEST(FilterDesigns, FreshObjectsPassSignalUnchanged)
{
  Dsp::SimpleFilter<Dsp::RBJ::LowPass, 2> lp;
  Dsp::SimpleFilter<Dsp::Butterworth::HighShelf<2>, 2> hs;
  // A Butterworth shelf has no stages until setup() is called.
  EXPECT_EQ(hs.getNumStages(), 0);
  std::vector<double> a = {1.0, -0.5, 0.25}, b = {0.0, 2.0, 0.0};
  double* io[2] = {a.data(), b.data()};
  lp.process(3, io);
  hs.process(3, io);
  // Neither filter was set up, so both must leave the signal as it came in.
  EXPECT_NEAR(a[1], -0.5, 1e-15);
  EXPECT_NEAR(b[1], 2.0, 1e-15);
}

TEST(FilterDesigns, CornerAtOrAboveNyquistStaysStable)
{
  Dsp::SimpleFilter<Dsp::RBJ::LowPass, 2> lp;
  Dsp::SimpleFilter<Dsp::Butterworth::HighShelf<2>, 2> hs;
  // Nyquist here is 11025 Hz, so both corners (22000 and 20000 Hz) lie above it.
  lp.setup(22050.0, 22000.0, 1.0);
  hs.setup(2, 22050.0, 20000.0, 10.0);
  std::vector<double> a(20000, 0.0), b(20000, 0.0);
  a[0] = b[0] = 1.0;
  double* io[2] = {a.data(), b.data()};
  lp.process(20000, io);
  hs.process(20000, io);
  // A pole just inside the unit circle: the response rings down, slowly.
  EXPECT_TRUE(std::isfinite(a.back()));
  // After 20000 samples the impulse's ringing must have decayed below 1e-3.
  EXPECT_LT(std::fabs(a.back()), 1e-3);
}

// Reference: direct form II over one channel, one sample at a time.
std::vector<double> Reference(const Dsp::Biquad& s, const std::vector<double>& x)
{
  // v1 and v2 hold w[n-1] and w[n-2] of the direct form II recursion.
  double v1 = 0.0, v2 = 0.0;
  std::vector<double> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    // The reference adds kDenormalGuard to each sample's recursion input, so it has to match the
    // runner to 1e-12.
    const double w = x[i] + Dsp::kDenormalGuard - s.getA1() * v1 - s.getA2() * v2;
    y[i] = s.getB0() * w + s.getB1() * v1 + s.getB2() * v2;
    v2 = v1;
    v1 = w;
  }
  return y;
}

TEST(SimpleFilter, ChannelsAreIndependentAndStateCarriesAcrossBlocks)
{
  // A fixed seed keeps the noise, and so any failure, reproducible.
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x0(3000), x1(3000);
  for (auto& v : x0) v = u(rng);
  for (auto& v : x1) v = u(rng);
  Dsp::SimpleFilter<Dsp::RBJ::LowShelf, 2> f;
  f.setup(48000.0, 85.0, 10.0, 1.0);
  // Both channels share the design f[0] but keep separate states, so each reference runs from zero
  // on its own input.
  const std::vector<double> want0 = Reference(f[0], x0), want1 = Reference(f[0], x1);
  std::vector<double> y0 = x0, y1 = x1;
  size_t pos = 0;
  // Block sizes sum to 3000, the signal length, and include a zero-length block; a state lost
  // between calls would show at the boundaries.
  for (int n : {1, 17, 64, 1000, 0, 500, 1418}) {
    // The pointers advance by pos, so each call continues where the previous one stopped.
    double* io[2] = {y0.data() + pos, y1.data() + pos};
    f.process(n, io);
    pos += n;
  }
  ASSERT_EQ(pos, x0.size());
  for (size_t i = 0; i < x0.size(); ++i) {
    ASSERT_NEAR(y0[i], want0[i], 1e-12) << i;
    ASSERT_NEAR(y1[i], want1[i], 1e-12) << i;
  }
}

// The series paths this processor runs.
std::vector<KitSimd::EPath> Paths()
{
  std::vector<KitSimd::EPath> paths;
  // Only paths that KitSimd::Have reports available are tested, so the test runs on any processor.
  for (KitSimd::EPath p : {KitSimd::EPath::kPortable, KitSimd::EPath::kAvx2, KitSimd::EPath::kAvx512})
    if (KitSimd::Have(p)) paths.push_back(p);
  return paths;
}

// Equal bit for bit, or both not a number.
bool Same(double a, double b)
{
  // Any two NaNs count as equal; otherwise the bits must match, so 0.0 and -0.0 differ.
  if (std::isnan(a) && std::isnan(b)) return true;
  std::uint64_t x, y;
  // memcpy reads each double's bit pattern without breaking aliasing rules.
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// Every section state of the filters, in order.
template <class... F>
std::vector<double> States(F&... f)
{
  std::vector<double> v;
  // For each filter, channel 0 then 1, each stage's mV1 then mV2: four values per stage.
  auto add = [&v](auto& g) {
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < g.getNumStages(); ++k) {
        v.push_back(g.getState(c, k).mV1);
        v.push_back(g.getState(c, k).mV2);
      }
  };
  (add(f), ...);
  return v;
}

// Runs copies of `filters` over x0 and x1 in blocks of the given sizes, once
// through processSeriesOn(path) and once through each filter's process() in
// turn and a separate gain, and expects the outputs and the final states
// equal bit for bit.
template <class... F>
void ExpectSeriesIsTheFiltersInTurn(KitSimd::EPath path, const std::vector<double>& x0,
                                    const std::vector<double>& x1, const std::vector<int>& blocks,
                                    double gain, const F&... filters)
{
  // Copies leave the caller's filters untouched, so every row and path starts from the same
  // designs and states.
  auto a = std::make_tuple(filters...);  // run in one pass
  auto b = std::make_tuple(filters...);  // run filter by filter
  std::vector<double> a0 = x0, a1 = x1, b0 = x0, b1 = x1;
  size_t pos = 0;
  for (int n : blocks) {
    // An ASSERT failure returns from this helper only; the calling test goes on to its next row.
    ASSERT_LE(pos + static_cast<size_t>(n), x0.size());
    std::apply(
        [&](auto&... f) { Dsp::processSeriesOn(path, n, a0.data() + pos, a1.data() + pos, gain, f...); }, a);
    double* io[2] = {b0.data() + pos, b1.data() + pos};
    // The comma fold runs each filter's process() over the block in argument order; the gain is
    // applied afterwards.
    std::apply([&](auto&... f) { (f.process(n, io), ...); }, b);
    for (int i = 0; i < n; ++i) {
      io[0][i] *= gain;
      io[1][i] *= gain;
    }
    pos += static_cast<size_t>(n);
  }
  for (size_t i = 0; i < x0.size(); ++i) {
    ASSERT_TRUE(Same(a0[i], b0[i])) << "left " << i << ": " << a0[i] << " against " << b0[i];
    ASSERT_TRUE(Same(a1[i], b1[i])) << "right " << i << ": " << a1[i] << " against " << b1[i];
  }
  // Final states are compared as well, because a wrong state would surface only in blocks after
  // the last one.
  const std::vector<double> sa = std::apply([](auto&... f) { return States(f...); }, a);
  const std::vector<double> sb = std::apply([](auto&... f) { return States(f...); }, b);
  ASSERT_EQ(sa.size(), sb.size());
  for (size_t i = 0; i < sa.size(); ++i) EXPECT_TRUE(Same(sa[i], sb[i])) << "state " << i;
}

using LP = Dsp::SimpleFilter<Dsp::RBJ::LowPass, 2>;
using HP = Dsp::SimpleFilter<Dsp::RBJ::HighPass, 2>;
using LS = Dsp::SimpleFilter<Dsp::RBJ::LowShelf, 2>;
using HS2 = Dsp::SimpleFilter<Dsp::Butterworth::HighShelf<2>, 2>;
using HS4 = Dsp::SimpleFilter<Dsp::Butterworth::HighShelf<4>, 2>;
using HS8 = Dsp::SimpleFilter<Dsp::Butterworth::HighShelf<8>, 2>;
using HS10 = Dsp::SimpleFilter<Dsp::Butterworth::HighShelf<10>, 2>;

// Filters in series with both channels side by side: bit for bit what each
// filter's own process() and a separate gain give, outputs and states, for
// every number of sections, across blocks that carry the states on, on
// every path.
TEST(SimpleFilter, SeriesInOnePassIsBitForBitTheFiltersInTurn)
{
  LP lp;
  HP hp;
  LS ls;
  // fresh is never set up and so has no stages; its row checks the gain alone.
  HS2 hs, fresh;  // `fresh` has no sections
  HS8 hs8;        // four sections
  HS10 hs10;      // five: more than one pass takes
  lp.setup(48000.0, 9000.0, 1.0);
  hp.setup(48000.0, 120.0, 1.0);
  ls.setup(48000.0, 85.0, 10.0, 1.0);
  hs.setup(2, 48000.0, 1200.0, 6.0);
  hs8.setup(8, 48000.0, 3000.0, -6.0);
  hs10.setup(10, 48000.0, 3000.0, 4.0);

  std::mt19937 rng(8);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x0(2000), x1(2000);
  for (auto& v : x0) v = u(rng);
  for (auto& v : x1) v = u(rng);
  // 1e300 is near the top of the double range, and -1e-310 is subnormal.
  x0[100] = 1e300;  // extremes take the same path too
  x1[101] = -1e-310;

  // These blocks sum to 2000, the signal length, with one empty block.
  const std::vector<int> blocks = {1, 63, 64, 0, 500, 1372};
  for (KitSimd::EPath path : Paths()) {
    SCOPED_TRACE(KitSimd::Name(path));
    const struct {
      const char* what;
      // std::function lets lambdas of different types share one array.
      std::function<void()> run;
    } rows[] = {
        {"no sections", [&] { ExpectSeriesIsTheFiltersInTurn(path, x0, x1, blocks, 0.7, fresh); }},
        {"low-pass", [&] { ExpectSeriesIsTheFiltersInTurn(path, x0, x1, blocks, 1.0, lp); }},
        {"low-pass, high-pass", [&] { ExpectSeriesIsTheFiltersInTurn(path, x0, x1, blocks, 2.0, lp, hp); }},
        {"low-pass, high-pass, high shelf",
         [&] { ExpectSeriesIsTheFiltersInTurn(path, x0, x1, blocks, 0.5, lp, hp, hs); }},
        {"low-pass, high-pass, low shelf",
         [&] { ExpectSeriesIsTheFiltersInTurn(path, x0, x1, blocks, 1.3, lp, hp, ls); }},
        {"four sections", [&] { ExpectSeriesIsTheFiltersInTurn(path, x0, x1, blocks, 0.9, hs8); }},
        {"five sections", [&] { ExpectSeriesIsTheFiltersInTurn(path, x0, x1, blocks, 0.9, hs10); }},
        {"six sections", [&] { ExpectSeriesIsTheFiltersInTurn(path, x0, x1, blocks, 0.9, lp, hs10); }},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      // The last row, six sections, is lp's one stage plus hs10's five.
      row.run();
    }
  }
}

// The wide path skews the sections in time and runs the samples at each end
// of a block one section at a time: every block size and split, around those
// ramps too, must give what the filters in turn give, on any signal.
TEST(SimpleFilter, SeriesIsBitForBitTheFiltersInTurnForEveryBlockSplitAndSignal)
{
  LP lp;
  HP hp;
  LS ls;
  HS2 hs;
  HS4 hs4;
  HS8 hs8;
  lp.setup(44100.0, 12000.0, 1.0);
  hp.setup(44100.0, 20.0, 1.0);  // states far above the signal
  ls.setup(44100.0, 85.0, -10.0, 1.0);
  hs.setup(2, 44100.0, 1200.0, 3.0);
  hs4.setup(4, 44100.0, 2000.0, 8.0);
  hs8.setup(8, 44100.0, 3000.0, -6.0);

  // Noise, then silence, denormals, huge values, zeros and noise again.
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x0(2400), x1(2400);
  for (size_t i = 0; i < x0.size(); ++i) {
    x0[i] = u(rng);
    x1[i] = u(rng);
    // Samples 600 to 899 are silent on both channels.
    if (i >= 600 && i < 900) x0[i] = x1[i] = 0.0;
    if (i >= 900 && i < 1000) {
      // 4.9e-324 is the smallest subnormal double, so both channels stay in the subnormal range
      // for these 100 samples.
      x0[i] = (i % 2 ? 1 : -1) * 4.9e-324 * static_cast<double>(i);
      x1[i] = -2.2e-308 / static_cast<double>(i);
    }
    // Ten huge values, negative wherever i is a multiple of 3.
    if (i >= 1000 && i < 1010) x0[i] = x1[i] = (i % 3 ? 1e300 : -1e300);
  }

  const struct {
    const char* what;
    std::vector<int> blocks;
  } splits[] = {
      {"empty and tiny blocks", {0, 1, 2, 3, 0, 1, 2, 3, 1, 1}},
      {"around the ramps", {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
      {"64", {64, 64, 64, 64}},
      {"1000 and the rest", {1000, 1400}},
      {"odd pieces", {3, 61, 7, 129, 1, 17, 255, 2, 5, 333}},
      {"one block", {2400}},
  };
  for (KitSimd::EPath path : Paths()) {
    SCOPED_TRACE(KitSimd::Name(path));
    for (const auto& split : splits) {
      SCOPED_TRACE(split.what);
      const std::vector<int>& b = split.blocks;
      {
        SCOPED_TRACE("one section");
        ExpectSeriesIsTheFiltersInTurn(path, x0, x1, b, 0.8, lp);
      }
      {
        SCOPED_TRACE("two sections");
        ExpectSeriesIsTheFiltersInTurn(path, x0, x1, b, 1.7, hp, hs);
        ExpectSeriesIsTheFiltersInTurn(path, x0, x1, b, 1.0, hs4);
      }
      {
        SCOPED_TRACE("three sections");
        ExpectSeriesIsTheFiltersInTurn(path, x0, x1, b, 0.5, lp, hp, hs);
        ExpectSeriesIsTheFiltersInTurn(path, x0, x1, b, 2.5, lp, hp, ls);
      }
      {
        SCOPED_TRACE("four sections");
        ExpectSeriesIsTheFiltersInTurn(path, x0, x1, b, 0.9, hs8);
        ExpectSeriesIsTheFiltersInTurn(path, x0, x1, b, 1.1, hp, ls, hs4);
      }
    }
  }
}

TEST(SimpleFilter, RedesignKeepsStates)
{
  Dsp::SimpleFilter<Dsp::Butterworth::HighShelf<2>, 2> f;
  f.setup(2, 48000.0, 6000.0, 2.5);
  std::vector<double> a(100, 0.3), b(100, -0.3);
  double* io[2] = {a.data(), b.data()};
  f.process(100, io);
  // Copies channel 0, stage 0 state before the redesign.
  const Dsp::DirectFormII before = f.getState(0, 0);
  // A new corner replaces only the coefficients; the states must carry over unchanged until
  // reset() clears them.
  f.setup(2, 48000.0, 1200.0, 2.5);
  EXPECT_EQ(f.getState(0, 0).mV1, before.mV1);
  EXPECT_EQ(f.getState(0, 0).mV2, before.mV2);
  f.reset();
  EXPECT_EQ(f.getState(1, 0).mV1, 0.0);
}

TEST(SimpleFilter, SilenceAfterBurstSettlesAboveTheDenormalRange)
{
  Dsp::SimpleFilter<Dsp::RBJ::HighPass, 2> f;
  f.setup(192000.0, 20.0, 1.0);
  std::vector<double> a(192000, 0.0), b(192000, 0.0);
  // A burst of 100 alternating +10 and -10 samples on both channels.
  for (int i = 0; i < 100; ++i) a[i] = b[i] = (i % 2 ? 10.0 : -10.0);
  double* io[2] = {a.data(), b.data()};
  // The first pass filters the burst; the buffers are then zeroed, so the next 19 one-second
  // passes run on silence.
  for (int pass = 0; pass < 20; ++pass) {
    f.process(192000, io);
    std::fill(a.begin(), a.end(), 0.0);
    std::fill(b.begin(), b.end(), 0.0);
  }
  for (int c = 0; c < 2; ++c) {
    const double v = std::fabs(f.getState(c, 0).mV1);
    // Together the checks require a normal value above 1e-30: neither subnormal nor decayed to
    // zero.
    EXPECT_TRUE(v == 0.0 || std::isnormal(v)) << v;
    EXPECT_GT(v, 1e-30);
  }
}

}  // namespace
