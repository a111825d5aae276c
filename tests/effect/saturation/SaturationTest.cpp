// The vectorised saturation against the scalar stages with the standard
// library's tanh: the vector tanh within 2 ulp over a dense sweep, and the
// whole kernel (stages, peak, make-up) on every kernel this machine can run.
#include "Zarquel.h"
#include "ZarquelSaturation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using KitSimd::EPath;

// Every kernel this machine can run.
std::vector<EPath> Paths()
{
  std::vector<EPath> paths;
  for (EPath p : {EPath::kPortable, EPath::kAvx2, EPath::kAvx512})
    if (KitSimd::Have(p)) paths.push_back(p);
  return paths;
}

// Distance in units in the last place, counting across zero.
int64_t Ulps(double a, double b)
{
  auto key = [](double x) {
    int64_t i;
    std::memcpy(&i, &x, sizeof i);
    return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
  };
  const int64_t ka = key(a), kb = key(b);
  return ka > kb ? ka - kb : kb - ka;
}

uint64_t Bits(double x)
{
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

std::vector<double> Sweep()
{
  std::vector<double> x = {0.0,    std::numeric_limits<double>::denorm_min(),
                           1e-310, std::numeric_limits<double>::min(),
                           1e-300, 1e-160,
                           1e-150, 1e-20,
                           1e-8,   19.0,
                           19.1,   22.0,
                           40.0,   1e3,
                           1e300,  std::numeric_limits<double>::max()};
  // Dense over the range that matters: from tiny to where tanh reaches 1.
  for (double v = 1e-12; v < 30.0; v *= 1.0001) x.push_back(v);
  for (double v = 0.0; v < 4.0; v += 1.0 / 4096) x.push_back(v);
  for (double v = 19.0; v < 21.0; v += 1.0 / 1024) x.push_back(v);
  // Neighbours on each side of the points where the kernels change method
  // or reduction: a few hundred at 2^-27, 0.55 and 20, a few dozen at each
  // odd multiple of ln 2 / 64 (where e^(2x) moves to the next sixteenth
  // power of two).
  std::vector<std::pair<double, int>> edges = {{0x1p-27, 300}, {0.55, 300}, {20.0, 300}};
  for (int k = 1; k < 928; k += 2) edges.push_back({k * 0.010830424696249145, 40});
  for (auto [e, count] : edges) {
    double up = e, down = e;
    for (int i = 0; i < count; ++i) {
      x.push_back(up = std::nextafter(up, 100.0));
      x.push_back(down = std::nextafter(down, 0.0));
    }
  }
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (int i = 0; i < 100000; ++i) x.push_back(u(rng));
  const size_t n = x.size();
  for (size_t i = 0; i < n; ++i) x.push_back(-x[i]);
  return x;
}

// Distance from the true value (long double's tanh, far more precise) in
// units in the last place of the double result.
double UlpsFromTrue(double y, double x)
{
  const long double t = std::tanh(static_cast<long double>(x));
  if (t == 0) return y == 0 ? 0.0 : std::numeric_limits<double>::infinity();
  const int exponent =
      std::max(std::ilogb(static_cast<double>(t)), std::numeric_limits<double>::min_exponent - 1);
  const double ulp = std::ldexp(1.0, exponent - 52);
  return static_cast<double>(std::fabs(static_cast<long double>(y) - t) / ulp);
}

TEST(VectorTanh, WithinTwoUlpOfTheStandardLibrary)
{
  const std::vector<double> x = Sweep();
  const size_t half = x.size() / 2;  // the second half: the first negated
  for (EPath path : Paths()) {
    SCOPED_TRACE(KitSimd::Name(path));
    std::vector<double> y(x.size());
    // An odd count, so the padded last vector is tested too.
    ZarquelSaturation::Tanh(x.data(), y.data(), static_cast<int>(x.size()) - 1, path);
    y.back() = std::tanh(x.back());
    int64_t worst = 0;
    double worstAt = 0.0, worstTrue = 0.0, worstTrueAt = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
      const int64_t d = Ulps(y[i], std::tanh(x[i]));
      if (d > worst) {
        worst = d;
        worstAt = x[i];
      }
      const double e = UlpsFromTrue(y[i], x[i]);
      if (e > worstTrue) {
        worstTrue = e;
        worstTrueAt = x[i];
      }
      ASSERT_LE(std::fabs(y[i]), 1.0) << "at " << x[i];
      if (i < half - 1) {
        ASSERT_EQ(Bits(y[i + half]), Bits(-y[i])) << "odd at " << x[i];
      }
    }
    EXPECT_LE(worst, 2) << "at " << worstAt;
    // The kernels' own tanh, on every path, is nearly correctly rounded (and
    // the reference within 0.002).
    EXPECT_LE(worstTrue, 0.6) << "at " << worstTrueAt;
    RecordProperty(std::string("ulps_from_true_") + KitSimd::Name(path), std::to_string(worstTrue));
    RecordProperty(std::string("ulps_from_std_") + KitSimd::Name(path), std::to_string(worst));
    // Signs of zero kept, tiny values passed, limits reached.
    ZarquelSaturation::Tanh(x.data(), y.data(), 2, path);
    EXPECT_FALSE(std::signbit(y[0]));
    double minus[4] = {-0.0, -1e-310, -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::infinity()};
    ZarquelSaturation::Tanh(minus, minus, 4, path);
    EXPECT_TRUE(minus[0] == 0.0 && std::signbit(minus[0]));
    EXPECT_EQ(minus[1], -1e-310);
    EXPECT_EQ(minus[2], -1.0);
    EXPECT_EQ(minus[3], 1.0);
    double nan[2] = {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    ZarquelSaturation::Tanh(nan, nan, 2, path);
    EXPECT_TRUE(std::isnan(nan[0]) && std::isnan(nan[1]));
  }
}

// The kernels with fused multiply-add take the same steps lane for lane,
// whatever their width and however they find 2^(n/16): the same bits.
TEST(VectorTanh, FusedKernelsAgreeBitForBit)
{
  if (!KitSimd::Have(EPath::kAvx2) || !KitSimd::Have(EPath::kAvx512))
    GTEST_SKIP() << "needs AVX2 and AVX-512";
  std::vector<double> x = Sweep();
  // Every sixteenth of every power of two up to the limit, and either side.
  for (int n = 0; n <= 930; ++n) {
    const double at = n * 0.021660849392498290;  // n ln2 / 32
    x.insert(x.end(), {at, std::nextafter(at, 0.0), std::nextafter(at, 100.0)});
  }
  std::vector<double> four(x.size()), eight(x.size());
  ZarquelSaturation::Tanh(x.data(), four.data(), static_cast<int>(x.size()), EPath::kAvx2);
  ZarquelSaturation::Tanh(x.data(), eight.data(), static_cast<int>(x.size()), EPath::kAvx512);
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(Bits(four[i]), Bits(eight[i])) << "at " << x[i];
}

// The scalar stages, the definition the kernel follows.
double ScalarShape(const std::vector<double>& inL, const std::vector<double>& inR, std::vector<double>& outL,
                   std::vector<double>& outR, double drive)
{
  double peak = 0.0;
  for (size_t i = 0; i < inL.size(); ++i) {
    const double l = ZarquelChain::StageTwo(ZarquelChain::StageOne(inL[i], drive), drive);
    const double r = ZarquelChain::StageTwo(ZarquelChain::StageOne(inR[i], drive), drive);
    const double sum = std::fabs(l + r);
    if (sum > peak) peak = sum;
    outL[i] = ZarquelChain::MakeUp(l, drive);
    outR[i] = ZarquelChain::MakeUp(r, drive);
  }
  return peak;
}

TEST(VectorShape, MatchesTheScalarStages)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  for (EPath path : Paths())
    for (int n : {0, 1, 3, 4, 5, 63, 64, 65, 255, 256, 257, 1000})
      for (double drive : {1.0, 3.7, 7.0})
        for (bool inPlace : {false, true}) {
          SCOPED_TRACE(testing::Message() << KitSimd::Name(path) << ", " << n << " samples, drive " << drive
                                          << (inPlace ? ", in place" : ""));
          std::vector<double> inL(static_cast<size_t>(n)), inR(static_cast<size_t>(n));
          for (size_t i = 0; i < inL.size(); ++i) {
            inL[i] = u(rng);
            inR[i] = (i % 7 == 3) ? -inL[i] : u(rng);  // some sums of exactly zero
          }
          if (n > 10) {
            inL[5] = 1e30;  // loud, and the loudest sum...
            inR[5] = 1e30;
            inR[9] = nan;  // ...while a sum that is no number never counts
          }
          std::vector<double> wantL(inL.size()), wantR(inR.size());
          const double wantPeak = ScalarShape(inL, inR, wantL, wantR, drive);
          std::vector<double> outL(inL.size(), -5.0), outR(inR.size(), -5.0);
          if (inPlace) {
            outL = inL;
            outR = inR;
          }
          const double peak =
              ZarquelSaturation::Shape(inPlace ? outL.data() : inL.data(), inPlace ? outR.data() : inR.data(),
                                       outL.data(), outR.data(), n, drive, path);
          EXPECT_NEAR(peak, wantPeak, 1e-15);
          for (size_t i = 0; i < inL.size(); ++i) {
            if (std::isnan(wantR[i])) {
              ASSERT_TRUE(std::isnan(outR[i])) << i;
              ASSERT_NEAR(outL[i], wantL[i], 1e-15) << i;
              continue;
            }
            ASSERT_NEAR(outL[i], wantL[i], 1e-15) << i;
            ASSERT_NEAR(outR[i], wantR[i], 1e-15) << i;
          }
        }
}

}  // namespace
