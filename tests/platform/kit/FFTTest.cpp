// The kit's transform against a plain DFT at every size it accepts, its
// inverse by round trip, in-place use, and the sizes it refuses.
#include "KIT_FFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Signal {
  std::vector<double> re, im;
};

Signal Noise(int n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Signal s{std::vector<double>(n), std::vector<double>(n)};
  for (int i = 0; i < n; ++i) {
    s.re[i] = u(rng);
    s.im[i] = u(rng);
  }
  return s;
}

// Bin k of the DFT of x, each factor taken from an exact index (n k mod N)
// into a table, so the reference carries no accumulated phase error.
void NaiveBin(const Signal& x, const std::vector<double>& c, const std::vector<double>& s, int k, double& re,
              double& im)
{
  const int n = static_cast<int>(x.re.size());
  double ar = 0.0, ai = 0.0;
  for (int t = 0; t < n; ++t) {
    const int m = static_cast<int>((static_cast<long long>(t) * k) % n);
    ar += x.re[t] * c[m] + x.im[t] * s[m];
    ai += x.im[t] * c[m] - x.re[t] * s[m];
  }
  re = ar;
  im = ai;
}

class FFTSizes : public ::testing::TestWithParam<int> {};

TEST_P(FFTSizes, ForwardMatchesPlainDftInBitReversedOrder)
{
  const int n = GetParam();
  KIT_FFT fft(n);
  ASSERT_EQ(fft.GetSize(), n);
  const Signal x = Noise(n, 100u + n);
  Signal y{std::vector<double>(n), std::vector<double>(n)};
  fft.Forward(x.re.data(), x.im.data(), y.re.data(), y.im.data());

  std::vector<double> c(n), s(n);
  for (int m = 0; m < n; ++m) {
    c[m] = std::cos(2.0 * kPi * m / n);
    s[m] = std::sin(2.0 * kPi * m / n);
  }
  // Every position up to 4096 points; beyond, the plain DFT costs too much
  // for all of them: the ends, the middle and a random spread.
  std::vector<int> positions;
  if (n <= 4096) {
    for (int p = 0; p < n; ++p) positions.push_back(p);
  } else {
    positions = {0, 1, 2, 3, n / 2 - 1, n / 2, n - 2, n - 1};
    std::mt19937 rng(n);
    std::uniform_int_distribution<int> any(0, n - 1);
    for (int i = 0; i < 120; ++i) positions.push_back(any(rng));
  }
  // Peak of a noise spectrum: about sqrt(n).
  const double scale = std::sqrt(static_cast<double>(n));
  double worst = 0.0;
  std::vector<bool> seen(n, false);
  for (int p : positions) {
    const int k = fft.BinAt(p);
    ASSERT_TRUE(k >= 0 && k < n);
    seen[k] = true;
    double re, im;
    NaiveBin(x, c, s, k, re, im);
    worst = std::max({worst, std::fabs(y.re[p] - re), std::fabs(y.im[p] - im)});
  }
  EXPECT_LT(worst / scale, 1e-13) << "size " << n;
  if (n <= 4096) {
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));
  }
}

TEST_P(FFTSizes, InverseUndoesForwardScaledBySizeAlsoInPlace)
{
  const int n = GetParam();
  KIT_FFT fft(n);
  const Signal x = Noise(n, 200u + n);
  Signal spec{std::vector<double>(n), std::vector<double>(n)};
  fft.Forward(x.re.data(), x.im.data(), spec.re.data(), spec.im.data());

  Signal inPlace = x;
  fft.Forward(inPlace.re.data(), inPlace.im.data(), inPlace.re.data(), inPlace.im.data());
  EXPECT_EQ(inPlace.re, spec.re);
  EXPECT_EQ(inPlace.im, spec.im);

  Signal back{std::vector<double>(n), std::vector<double>(n)};
  fft.Inverse(spec.re.data(), spec.im.data(), back.re.data(), back.im.data());
  fft.Inverse(inPlace.re.data(), inPlace.im.data(), inPlace.re.data(), inPlace.im.data());
  EXPECT_EQ(inPlace.re, back.re);
  EXPECT_EQ(inPlace.im, back.im);
  double worst = 0.0;
  for (int i = 0; i < n; ++i)
    worst = std::max({worst, std::fabs(back.re[i] / n - x.re[i]), std::fabs(back.im[i] / n - x.im[i])});
  EXPECT_LT(worst, 1e-14) << "size " << n;
}

std::vector<int> AllSizes()
{
  std::vector<int> sizes;
  for (int n = KIT_FFT::kMinSize; n <= KIT_FFT::kMaxSize; n *= 2) sizes.push_back(n);
  return sizes;
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FFTSizes, ::testing::ValuesIn(AllSizes()));

TEST(FFT, RefusesSizesItCannotTransform)
{
  for (int n : {0, -16, 1, 8, 24, 100, 3 * 1024, 2 * KIT_FFT::kMaxSize})
    EXPECT_THROW(KIT_FFT{n}, std::invalid_argument) << n;
}

}  // namespace
