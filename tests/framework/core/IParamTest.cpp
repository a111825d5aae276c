/*
 * These tests cover IParam on its own. They check the defaults of a fresh parameter, the decimals
 * and kind InitDouble sets, and name truncation. They also cover the mapping between normalized
 * 0..1 values and plain values through the shape, clamping and rounding to steps, and the text
 * shown to the host. That text includes display texts, which replace both the number and the unit
 * label. Each test builds its own IParam, so no state is shared between them.
 */
#include "IParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

TEST(IParam, FreshParameterHasTheDocumentedDefaults)
{
  IParam p;
  EXPECT_EQ(p.Kind(), ParamKindNone);
  EXPECT_EQ(p.GetValue(), 0.0);
  EXPECT_EQ(p.Min(), 0.0);
  EXPECT_EQ(p.Max(), 1.0);
  EXPECT_EQ(p.Step(), 1.0);
  EXPECT_EQ(p.Shape(), 1.0);
  EXPECT_EQ(p.Default(), 0.0);
  EXPECT_EQ(p.Decimals(), 0);
  EXPECT_STREQ(p.GetNameForHost(), "");
  EXPECT_STREQ(p.GetLabelForHost(), "");
  EXPECT_STREQ(p.Group(), "");
  EXPECT_TRUE(p.Automatable());
}

TEST(IParam, InitDoubleDerivesDecimalsFromTheStep)
{
  const struct {
    double step;
    int decimals;
  } cases[] = {{1.0, 0}, {0.5, 1}, {0.1, 1}, {0.25, 2}, {0.01, 2}, {0.001, 3}, {1.0 / 3.0, 6}, {10.0, 0}};
  for (const auto& c : cases) {
    IParam p;
    p.InitDouble("x", 0.0, 0.0, 100.0, c.step);
    EXPECT_EQ(p.Decimals(), c.decimals) << "step " << c.step;
    EXPECT_EQ(p.Step(), c.step);
  }
}

TEST(IParam, InitDoubleSetsValueRangeAndKind)
{
  IParam p;
  p.InitDouble("Highpass", 20.0, 20.0, 1000.0, 0.1, "Hz", "filters", 0.0);
  EXPECT_EQ(p.Kind(), ParamKindDouble);
  EXPECT_EQ(p.GetValue(), 20.0);
  EXPECT_EQ(p.Default(), 20.0);
  EXPECT_EQ(p.Decimals(), 1);
  // The last argument, a shape of 0, leaves the shape at 1.
  EXPECT_EQ(p.Shape(), 1.0) << "shape 0 keeps the current shape";
  EXPECT_STREQ(p.GetNameForHost(), "Highpass");
  EXPECT_STREQ(p.GetLabelForHost(), "Hz");
  EXPECT_STREQ(p.Group(), "filters");

  IParam narrow;
  // A maximum of 0.5 is less than min + step = 1, so it is raised to 1.
  narrow.InitDouble("n", 0.0, 0.0, 0.5, 1.0);
  EXPECT_EQ(narrow.Max(), 1.0) << "the maximum is at least one step above the minimum";

  IParam outside;
  outside.InitDouble("o", 50.0, 0.0, 10.0, 1.0);
  // The default becomes the value unclamped, so a value can start outside its own range.
  EXPECT_EQ(outside.GetValue(), 50.0) << "the default is not limited to the range";

  IParam stepped;
  // A kind set before InitDouble survives it, which is how stepped parameters get their stepping.
  stepped.SetKind(ParamKindInt);
  stepped.InitDouble("s", 0.0, 0.0, 10.0, 1.0);
  EXPECT_EQ(stepped.Kind(), ParamKindInt) << "a kind set earlier stays";
}

TEST(IParam, NamesLongerThanTheirFieldsAreTruncated)
{
  IParam p;
  const std::string longName(100, 'n');
  p.InitDouble(longName.c_str(), 0.0, 0.0, 1.0, 0.1, std::string(64, 'l').c_str(),
               std::string(40, 'g').c_str());
  // Each of the three strings keeps 31 characters.
  EXPECT_EQ(std::string(p.GetNameForHost()), std::string(31, 'n'));
  EXPECT_EQ(std::string(p.GetLabelForHost()), std::string(31, 'l'));
  EXPECT_EQ(std::string(p.Group()), std::string(31, 'g'));
}

TEST(IParam, NormalizationFollowsTheShapeBothWays)
{
  IParam lin;
  lin.InitDouble("lin", 20.0, 20.0, 1000.0, 0.1);
  lin.SetNormalized(0.5);
  // Linear: 20 + 0.5 × 980 = 510. GetNormalized of a value outside the range clamps to 0 or 1.
  EXPECT_DOUBLE_EQ(lin.GetValue(), 510.0);
  EXPECT_DOUBLE_EQ(lin.GetNormalized(), 0.5);
  EXPECT_EQ(lin.GetNormalized(5000.0), 1.0);
  EXPECT_EQ(lin.GetNormalized(-3.0), 0.0);

  IParam sq;
  sq.InitDouble("sq", 0.0, 0.0, 100.0, 0.1, "", "", 2.0);
  sq.SetNormalized(0.5);
  // With shape 2, 0.5 maps to 0.5² × 100 = 25, and 25 maps back to √0.25 = 0.5.
  EXPECT_DOUBLE_EQ(sq.GetValue(), 25.0);
  EXPECT_DOUBLE_EQ(sq.GetNormalized(25.0), 0.5);
  // Steps of 0.125 are exact in binary, so the loop ends exactly at 1.0. Each point must
  // round-trip within 1e-12.
  for (double n = 0.0; n <= 1.0; n += 0.125) {
    sq.SetNormalized(n);
    EXPECT_NEAR(sq.GetNormalized(), n, 1e-12);
  }
}

TEST(IParam, SetNormalizedLimitsOnlyAtTheTop)
{
  IParam p;
  p.InitDouble("p", 20.0, 20.0, 1000.0, 0.1);
  p.SetNormalized(1.2);
  EXPECT_EQ(p.GetValue(), 1000.0);
  p.SetNormalized(-0.2);
  // Values of n below 0 reach below the minimum, so callers must keep n at 0 or above.
  EXPECT_LT(p.GetValue(), 20.0) << "no lower limit: callers keep n in 0..1";
}

TEST(IParam, SteppedKindsRoundToTheNearestStepHalvesUp)
{
  const struct {
    double n;
    double value;
  } cases[] = {{0.45, 5.0}, {0.44, 4.0}, {0.0, 0.0}, {1.0, 10.0}, {0.96, 10.0}};
  for (const auto& c : cases) {
    IParam p;
    p.SetKind(ParamKindInt);
    p.InitDouble("i", 0.0, 0.0, 10.0, 1.0);
    p.SetNormalized(c.n);
    EXPECT_EQ(p.GetValue(), c.value) << "n " << c.n;
  }
}

TEST(IParam, SetValueClampsToTheRangeAndKeepsNaN)
{
  IParam p;
  p.InitDouble("Output", 1.0, 0.0, 2.0, 0.1);
  p.SetValue(3.5);
  EXPECT_EQ(p.GetValue(), 2.0);
  p.SetValue(-1.0);
  EXPECT_EQ(p.GetValue(), 0.0);
  // NaN is kept as NaN rather than clamped to either end.
  p.SetValue(std::nan(""));
  EXPECT_TRUE(std::isnan(p.GetValue()));
}

TEST(IParam, DisplayForHostFormatsTruncatesAndNegates)
{
  char text[64];
  IParam whole;
  whole.InitDouble("w", 0.0, 0.0, 10.0, 1.0);
  // With a step of 1 there are no decimals, and 2.71 is truncated to "2", not rounded.
  whole.GetDisplayForHost(2.71, false, text, sizeof text, true);
  EXPECT_STREQ(text, "2");

  IParam hundredths;
  hundredths.InitDouble("h", 0.0, 0.0, 10.0, 0.01);
  hundredths.GetDisplayForHost(2.71, false, text, sizeof text, true);
  EXPECT_STREQ(text, "2.71");
  hundredths.GetDisplayForHost(0.5, true, text, sizeof text, true);
  // 0.5 normalized in 0..10 is 5, shown with the two decimals a 0.01 step gives.
  EXPECT_STREQ(text, "5.00") << "a normalized value is mapped through the range first";

  IParam negated;
  negated.InitDouble("n", 0.0, -10.0, 10.0, 0.1);
  negated.SetShowNegated(true);
  negated.GetDisplayForHost(0.0, false, text, sizeof text, true);
  // Negation flips the sign of the shown text, so 0 is shown as "-0.0" and 2.5 as "-2.5".
  EXPECT_STREQ(text, "-0.0");
  negated.GetDisplayForHost(2.5, false, text, sizeof text, true);
  EXPECT_STREQ(text, "-2.5");

  char tiny[4];
  // Four bytes leave room for three characters, so "9.99" is cut to "9.9".
  hundredths.GetDisplayForHost(9.99, false, tiny, sizeof tiny, true);
  EXPECT_STREQ(tiny, "9.9") << "a short buffer gets a truncated text";
}

// Whole-number displays and display-text lookups truncate the value to an
// int; outside int's range (a wide parameter, a normalized value far past 1,
// a stored NaN) that saturates rather than being undefined.
TEST(IParam, WholeNumberDisplaySaturatesOutsideIntsRange)
{
  const struct {
    double value;
    bool normalized;
    const char* text;
  } cases[] = {
      {1e12, false, "2147483647"},
      {-1e12, false, "-2147483648"},
      {2147483647.9, false, "2147483647"},
      {-2147483648.9, false, "-2147483648"},
      {HUGE_VAL, false, "2147483647"},
      {-HUGE_VAL, false, "-2147483648"},
      {std::nan(""), false, "0"},
      {1e6, true, "2147483647"},  // 0 + 1e6 x 1e9 once mapped through the range
      {-7.9, false, "-7"},
  };
  for (const auto& c : cases) {
    IParam p;
    // The range 0..1e9 with a step of 1 makes every display whole-number. A normalized 1e6 maps to
    // 1e15, beyond int's range.
    p.InitDouble("wide", 0.0, 0.0, 1e9, 1.0);
    char text[32];
    p.GetDisplayForHost(c.value, c.normalized, text, sizeof text, true);
    EXPECT_STREQ(text, c.text) << "value " << c.value << (c.normalized ? " normalized" : "");
  }

  IParam list;
  list.SetKind(ParamKindList);
  // Display texts are placed at INT_MAX and INT_MIN, so the saturated values ±5e11 find them.
  list.InitDouble("list", 0.0, -1e12, 1e12, 1.0, "units");
  list.SetDisplayText(2147483647, "top");
  list.SetDisplayText(-2147483647 - 1, "bottom");
  char text[32];
  list.GetDisplayForHost(5e11, false, text, sizeof text, true);
  EXPECT_STREQ(text, "top");
  list.GetDisplayForHost(-5e11, false, text, sizeof text, true);
  EXPECT_STREQ(text, "bottom");
  list.SetValue(1e12);
  EXPECT_STREQ(list.GetLabelForHost(), "") << "the saturated value has a display text";
  // NaN truncates to 0, which has no display text, so the unit label comes back.
  list.SetValue(std::nan(""));
  EXPECT_STREQ(list.GetLabelForHost(), "units");
}

TEST(IParam, DisplayTextsReplaceValuesAndLabels)
{
  IParam p;
  p.SetKind(ParamKindList);
  p.InitDouble("mode", 0.0, 0.0, 2.0, 1.0, "units");
  EXPECT_STREQ(p.GetLabelForHost(), "units") << "no display texts: the unit label";
  int v = 42;
  // With no display texts, a failed MapDisplayText leaves the output value untouched.
  EXPECT_FALSE(p.MapDisplayText("off", &v));
  EXPECT_EQ(v, 42);
  EXPECT_EQ(p.GetDisplayTextAtIdx(0, &v), nullptr) << "an index outside the list gives null";

  p.SetDisplayText(0, "off");
  p.SetDisplayText(1, "on");
  p.SetDisplayText(1, "shadowed");
  // The count includes the duplicate entry for 1. Lookup by value returns the first entry, but
  // lookup by index still reaches "shadowed" and writes its value 1.
  EXPECT_EQ(p.GetNDisplayTexts(), 3);
  EXPECT_STREQ(p.GetDisplayText(1), "on") << "the first entry for a value wins";
  // A value with no display text gives an empty string, not null.
  EXPECT_STREQ(p.GetDisplayText(7), "");
  EXPECT_STREQ(p.GetLabelForHost(), "") << "the display text of the value says everything";
  EXPECT_TRUE(p.MapDisplayText("on", &v));
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(p.MapDisplayText("ON", &v)) << "matching is case-sensitive";
  EXPECT_STREQ(p.GetDisplayTextAtIdx(2, &v), "shadowed");
  EXPECT_EQ(v, 1);
  EXPECT_EQ(p.GetDisplayTextAtIdx(3), nullptr);
  EXPECT_EQ(p.GetDisplayTextAtIdx(-1), nullptr);

  char text[32];
  p.GetDisplayForHost(1.0, false, text, sizeof text, true);
  EXPECT_STREQ(text, "on");
  // With the last argument false, the number is shown instead of the display text.
  p.GetDisplayForHost(1.0, false, text, sizeof text, false);
  EXPECT_STREQ(text, "1");

  p.SetDisplayText(2, std::string(50, 'x').c_str());
  // Display texts are cut to 31 characters.
  EXPECT_EQ(std::string(p.GetDisplayText(2)), std::string(31, 'x'));
}
