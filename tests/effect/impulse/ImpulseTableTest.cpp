// The built-in impulse table meets its published facts (listed taps, peak,
// 0 Hz gain, energy), and its stretch to a rate gives the known lengths,
// 0 Hz gains and telling taps.
#include "ImpulseStretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const float kTable[512] = {
#include "ZarquelImpulse.inc"
};

// Rounds to the sixth decimal, half away from zero.
double Round6(double x) { return std::round(x * 1e6) / 1e6; }

std::vector<double> Stretch(double rate)
{
  std::vector<double> out(static_cast<size_t>(ImpulseStretch::Length(rate)));
  ImpulseStretch::Fill(kTable, rate, out.data(), static_cast<int>(out.size()));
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

TEST(ImpulseStretch, LengthsAndGainsAtZeroHertz)
{
  const struct {
    double rate;
    int length;
    double sum;  // 0: not listed
  } cases[] = {
      {44100.0, 512, -0.084428}, {48000.0, 557, -0.076465}, {88200.0, 1024, 0.0}, {96000.0, 1115, -0.081176},
      {176400.0, 2048, 0.0},     {192000.0, 2229, 0.0},     {22050.0, 256, 0.0},  {1.0, 0, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(ImpulseStretch::Length(c.rate), c.length);
    const std::vector<double> s = Stretch(c.rate);
    if (c.sum != 0.0) {
      EXPECT_EQ(Round6(Sum(s)), c.sum);
    }
  }
  // Rates that give no usable length.
  for (double rate : {0.0, -48000.0, std::nan(""), 1e300}) EXPECT_EQ(ImpulseStretch::Length(rate), 0) << rate;
}

// A listed tap as the table stores it (single precision).
double Tap(double listed) { return static_cast<double>(static_cast<float>(listed)); }

TEST(ImpulseStretch, TellingTaps)
{
  // 44100 Hz: the table itself, unscaled; so is any rate that rounds to 512 taps.
  for (double rate : {44100.0, 44120.0}) {
    ASSERT_EQ(ImpulseStretch::Length(rate), 512);
    const std::vector<double> s = Stretch(rate);
    for (int k = 0; k < 512; ++k) ASSERT_EQ(s[static_cast<size_t>(k)], static_cast<double>(kTable[k])) << k;
  }
  EXPECT_DOUBLE_EQ(Stretch(48000.0)[0], Tap(0.000199) * (44100.0 / 48000.0));
  // 88200 Hz: the last tap interpolates half-way past the table's end.
  const std::vector<double> twice = Stretch(88200.0);
  EXPECT_DOUBLE_EQ(twice[1022], 0.5 * Tap(-0.000106));
  EXPECT_DOUBLE_EQ(twice[1023], 0.5 * (0.5 * Tap(-0.000106)));
  EXPECT_DOUBLE_EQ(twice[63],
                   0.5 * 0.5 * (Tap(-0.204632) + Tap(0.010829)));  // half-way between taps 31 and 32
  // 22050 Hz: every other tap, doubled.
  const std::vector<double> half = Stretch(22050.0);
  EXPECT_DOUBLE_EQ(half[15], 2.0 * Tap(0.026776));
  EXPECT_DOUBLE_EQ(half[17], 2.0 * Tap(0.095811));
  EXPECT_DOUBLE_EQ(half[255], 2.0 * Tap(-0.000041));
}

TEST(ImpulseStretch, FillsAnImpulseBuffer)
{
  KIT_ImpulseBuffer ir;
  ir.SetNumChannels(3);
  EXPECT_EQ(ImpulseStretch::Fill(kTable, 96000.0, ir), 1115);
  EXPECT_EQ(ir.GetNumChannels(), 1);
  EXPECT_EQ(ir.GetLength(), 1115);
  EXPECT_EQ(std::vector<double>(ir.GetChannel(0), ir.GetChannel(0) + 1115), Stretch(96000.0));
  // A rate that gives no tap leaves the buffer empty.
  EXPECT_EQ(ImpulseStretch::Fill(kTable, 1.0, ir), 0);
  EXPECT_EQ(ir.GetLength(), 0);
}

}  // namespace
