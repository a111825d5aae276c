// The built-in impulse table meets its published facts: listed taps, peak,
// 0 Hz gain, energy and the 0 Hz gain after stretching to 48 and 96 kHz.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const float kTable[512] = {
#include "ZarquelImpulse.inc"
};

// Rounds to the sixth decimal, half away from zero.
double Round6(double x) { return std::round(x * 1e6) / 1e6; }

// The effect's stretch of the table to `rate`: linear interpolation with
// accumulated position, each output scaled by the step.
std::vector<double> Stretch(double rate)
{
  const int n = static_cast<int>(rate / 44100.0 * 512.0 + 0.5);
  const double step = 44100.0 / rate;
  std::vector<double> out(n);
  double p = 0.0;
  for (int k = 0; k < n; ++k) {
    const int i = static_cast<int>(p);
    double s = 0.0;
    if (i <= 511) {
      const double f = p - std::floor(p);
      s = kTable[i] * (1.0 - f);
      if (i + 1 <= 511) s += f * kTable[i + 1];
    }
    p += step;
    out[k] = s * step;
  }
  return out;
}

double Sum(const std::vector<double>& v)
{
  double s = 0.0;
  for (double x : v) s += x;
  return s;
}

TEST(ImpulseTable, ListedTaps)
{
  const struct {
    int first;
    std::vector<double> values;
  } rows[] = {
      {0, {0.000199, 0.000082, -0.000364, 0.000084, -0.000415, -0.000720, -0.001318, -0.001825}},
      {29, {0.050215, 0.026776, -0.204632, 0.010829, 0.086603, 0.095811, 0.014949}},
      {508, {-0.000044, -0.000101, -0.000041, -0.000106}},
  };
  for (const auto& row : rows)
    for (size_t k = 0; k < row.values.size(); ++k)
      EXPECT_EQ(kTable[row.first + k], static_cast<float>(row.values[k])) << "tap " << row.first + k;
}

TEST(ImpulseTable, PeakAtTap31AndNoZeroTap)
{
  for (int i = 0; i < 512; ++i) {
    EXPECT_NE(kTable[i], 0.0f) << "tap " << i;
    if (i != 31) {
      EXPECT_LT(std::fabs(kTable[i]), std::fabs(kTable[31])) << "tap " << i;
    }
  }
  EXPECT_LT(kTable[31], 0.0f);
}

TEST(ImpulseTable, GainAndEnergy)
{
  double sum = 0.0, energy = 0.0, early = 0.0;
  for (int i = 0; i < 512; ++i) {
    const double v = kTable[i];
    sum += v;
    energy += v * v;
    if (i < 64) early += v * v;
  }
  EXPECT_EQ(Round6(sum), -0.084428);
  EXPECT_EQ(Round6(energy), 0.080450);
  EXPECT_EQ(Round6(early), 0.079750);
}

TEST(ImpulseTable, StretchedGains)
{
  const struct {
    double rate;
    size_t length;
    double sum;
  } cases[] = {{48000.0, 557, -0.076465}, {96000.0, 1115, -0.081176}};
  for (const auto& c : cases) {
    const std::vector<double> s = Stretch(c.rate);
    EXPECT_EQ(s.size(), c.length);
    EXPECT_EQ(Round6(Sum(s)), c.sum) << c.rate;
  }
  // The stretch itself: first tap at 48000 Hz, last at 88200 Hz.
  EXPECT_DOUBLE_EQ(Stretch(48000.0)[0], static_cast<double>(kTable[0]) * 44100.0 / 48000.0);
  EXPECT_DOUBLE_EQ(Stretch(88200.0)[1023], 0.5 * (0.5 * static_cast<double>(kTable[511])));
}

}  // namespace
