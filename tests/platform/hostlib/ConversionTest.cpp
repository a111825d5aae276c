// The library's control-value conversions: both directions, extremes,
// clamping, rounding and truncation, through the control classes the binding
// uses.
#include "CPluginControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;

struct LinearCase {
  double min, max, x;
  int32_t expected;
};

TEST(LinearConversion, PlainToControlTable)
{
  const LinearCase cases[] = {
      {20.0, 1000.0, 20.0, kMin},    // minimum
      {20.0, 1000.0, 1000.0, kMax},  // maximum
      {-10.0, 10.0, 0.0, 0},         // midpoint: -2^31 + 2147483647.5 rounds up to 0
      {0.0, 2.0, 1.0, 0},
      {20.0, 1000.0, -5.0, kMin},  // below the range: clamped first
      {20.0, 1000.0, 1e9, kMax},   // above the range
      {1.0, 7.0, 1.0 + 6.0 / 4294967295.0, kMin + 1},
      // floor(x + 0.5): a quarter of the span lands on ...823.75 and rounds up
      {0.0, 4.0, 1.0, static_cast<int32_t>(std::floor(0.25 * 4294967295.0 - 2147483648.0 + 0.5))},
      // Reversed range: clamped into [max, min], the formula unchanged.
      {10.0, -10.0, 20.0, kMin},
      {10.0, -10.0, -20.0, kMax},
      {10.0, -10.0, 0.0, 0},
  };
  for (const LinearCase& c : cases) {
    CPluginControl_Linear control(1, "x", c.min, c.max, 1.0, c.min, true);
    EXPECT_EQ(control.ConvertContinuousToControl(c.x), c.expected) << c.min << ".." << c.max << " x=" << c.x;
    EXPECT_EQ(DoubleToLongControl(c.x, c.min, c.max), c.expected);
  }
}

TEST(LinearConversion, ControlToPlain)
{
  CPluginControl_Linear control(1, "Lowpass", 1000.0, 22000.0, 1.0, 22000.0, true);
  EXPECT_DOUBLE_EQ(control.ConvertControlToContinuous(kMin), 1000.0);
  EXPECT_DOUBLE_EQ(control.ConvertControlToContinuous(kMax), 22000.0);
  // Control value 0 is just above the middle: 2^31 / (2^32 - 1) of the span.
  EXPECT_DOUBLE_EQ(control.ConvertControlToContinuous(0), 1000.0 + 0.5000000001164153 * 21000.0);
  control.SetValue(kMin);
  EXPECT_DOUBLE_EQ(control.GetContinuous(), 1000.0);
}

TEST(LinearConversion, RoundTripStaysWithinOneQuantum)
{
  const double lo = -10.0, hi = 10.0, quantum = (hi - lo) / 4294967295.0;
  CPluginControl_Linear control(1, "Tone", lo, hi, 0.01, 0.0, true);
  for (double x = lo; x <= hi; x += 0.3719) {
    const double back = control.ConvertControlToContinuous(control.ConvertContinuousToControl(x));
    EXPECT_NEAR(back, x, quantum) << x;
  }
}

TEST(LinearConversion, DegenerateInputsStayDefined)
{
  // NaN and a zero-width range have no position in the range: the minimum.
  EXPECT_EQ(DoubleToLongControl(std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0), kMin);
  EXPECT_EQ(DoubleToLongControl(0.5, 1.0, 1.0), kMin);
  EXPECT_EQ(DoubleToLongControl(std::numeric_limits<double>::infinity(), 0.0, 1.0), kMax);
}

TEST(LinearControl, DefaultStepsAndText)
{
  CPluginControl_Linear control(FourCC(" ld!"), "Lowpass", 1000.0, 22000.0, 1.0, 22000.0, true);
  EXPECT_EQ(control.GetDefaultValue(), kMax);
  EXPECT_EQ(control.GetValue(), kMax);
  EXPECT_EQ(control.GetNumSteps(), 21001);
  char text[32];
  control.GetValueString(kMax, text, sizeof text);
  EXPECT_STREQ(text, "22.0 k");
  control.GetValueString(kMin, text, sizeof text);
  EXPECT_STREQ(text, "1.00 k");
  CPluginControl_Linear small(1, "Tone", -10.0, 10.0, 0.1, 0.0, true);
  small.GetValueString(0, text, sizeof text);
  EXPECT_STREQ(text, "0.00");
}

struct DiscreteCase {
  int32_t min, max, n;
  int32_t expected;
};

TEST(DiscreteConversion, IntegerToControlTruncates)
{
  const DiscreteCase cases[] = {
      {0, 7, 0, kMin},
      {0, 7, 7, kMax},
      // (1/7) x (2^32 - 1) - 2^31 = -1533916891.57..., truncated toward zero
      {0, 7, 1, -1533916891},
      {0, 7, 6, 1533916890},  // 1533916890.57... truncated toward zero
      {0, 7, -3, kMin},       // clamped
      {0, 7, 99, kMax},
      {0, 1, 1, kMax},
      {-5, 5, 0, 0},  // 2147483647.5 - 2147483648 = -0.5, truncated to 0
  };
  for (const DiscreteCase& c : cases) {
    CPluginControl_Discrete control(1, "d", c.min, c.max, c.min, true);
    EXPECT_EQ(control.ConvertDiscreteToControl(c.n), c.expected) << c.min << ".." << c.max << " n=" << c.n;
  }
}

TEST(DiscreteConversion, ControlToIntegerRoundsToNearest)
{
  CPluginControl_Discrete control(1, "d", 0, 7, 0, true);
  for (int32_t n = 0; n <= 7; ++n)
    EXPECT_EQ(control.ConvertControlToDiscrete(control.ConvertDiscreteToControl(n)), n);
  EXPECT_EQ(control.ConvertControlToDiscrete(kMin), 0);
  EXPECT_EQ(control.ConvertControlToDiscrete(kMax), 7);
  // Halfway between 3 and 4 (control value about -153391689) goes up.
  const int32_t half = static_cast<int32_t>(std::floor(3.5 / 7.0 * 4294967295.0 - 2147483648.0)) + 1;
  EXPECT_EQ(control.ConvertControlToDiscrete(half), 4);
  EXPECT_EQ(control.ConvertControlToDiscrete(half - 2), 3);
}

TEST(OnOffControl, ExtremesAndTexts)
{
  CPluginControl_OnOff bypass(FourCC("bypa"), "Master Bypass\nMastrByp\nMByp\nByp", false, true);
  EXPECT_EQ(bypass.GetDefaultValue(), kMin);
  EXPECT_EQ(bypass.ConvertDiscreteToControl(1), kMax);
  EXPECT_EQ(bypass.GetKind(), kFicControlOnOff);
  char text[8];
  bypass.GetValueString(kMax, text, sizeof text);
  EXPECT_STREQ(text, "On");
  bypass.GetValueString(kMin, text, sizeof text);
  EXPECT_STREQ(text, "Off");
  // Any positive value reads as on.
  EXPECT_EQ(bypass.ConvertControlToDiscrete(1), 1);
}

TEST(ListControl, PositionIsTheValue)
{
  CPluginControl_List list(1, "Mode", {"Clean", "Crunch", "Lead"}, 1, true);
  EXPECT_EQ(list.GetMax(), 2);
  EXPECT_EQ(list.GetDefaultValue(), 0);  // the middle of 0..2
  char text[16];
  list.GetValueString(kMax, text, sizeof text);
  EXPECT_STREQ(text, "Lead");
  EXPECT_EQ(list.GetDiscrete(), 1);
}

}  // namespace
