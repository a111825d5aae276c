/*
 * Converts between 32-bit host control values and plain numbers, and implements the control
 * classes on top of these conversions. The control value range INT32_MIN..INT32_MAX maps linearly
 * onto a control's minimum..maximum. Linear controls convert through doubles and show SI-prefixed
 * text. Discrete, on/off and list controls convert through integer positions and show a number or
 * a stored text. Each constructor turns its default into a control value through the class's own
 * conversion and stores it as both the default and the current value.
 */
#include "CPluginControl.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kSpan = 4294967295.0;    // 2^32 - 1: control values from minimum to maximum
constexpr double kOffset = 2147483648.0;  // 2^31: the minimum control value, negated
constexpr int32_t kMinControl = INT32_MIN;
constexpr int32_t kMaxControl = INT32_MAX;

// Control value of a fraction of the range already rounded or truncated by
// the caller; the result always lies inside the 32-bit range.
int32_t ToControl(double v)
{
  // Written as a negated comparison so that NaN also yields the minimum.
  if (!(v > -kOffset)) return kMinControl;
  // Anything at or above 2^31 - 1 saturates to INT32_MAX, so the cast below only sees values that
  // fit.
  if (v >= kOffset - 1.0) return kMaxControl;
  return static_cast<int32_t>(v);
}

}  // namespace

double LongControlToDouble(int32_t value, double min, double max)
{
  // The ends map exactly: INT32_MIN gives (0 / kSpan) = 0, so min; INT32_MAX gives (2^32 - 1) /
  // kSpan = 1, so max.
  return min + ((value + kOffset) / kSpan) * (max - min);
}

int32_t DoubleToLongControl(double x, double min, double max)
{
  // A range of zero width or a NaN has no position inside the range: the minimum.
  if (!(max != min) || std::isnan(x)) return kMinControl;
  // A reversed range (max < min) is still clamped correctly; the fraction below then runs from 1
  // down to 0.
  const double lo = max < min ? max : min;
  const double hi = max < min ? min : max;
  if (x < lo) x = lo;
  if (x > hi) x = hi;
  // Adding 0.5 before floor rounds to nearest. For x = max: kSpan - kOffset + 0.5 = 2^31 - 0.5,
  // which floors to INT32_MAX. For the midpoint of 0..1: 0.5 * kSpan - kOffset + 0.5 = 0.
  return ToControl(std::floor(((x - min) / (max - min)) * kSpan - kOffset + 0.5));
}

int32_t LongControlToNewRange(int32_t value, int32_t min, int32_t max)
{
  // Rounds to nearest. For on/off (0..1), control value 0 gives about 1.0000000001, so 1, and -1
  // gives about 0.9999999999, so 0. Every value from 0 up therefore reads as 1.
  const double n = std::floor(min + ((value + kOffset) / kSpan) * (static_cast<double>(max) - min) + 0.5);
  if (n <= INT32_MIN) return INT32_MIN;
  if (n >= INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(n);
}

int32_t LongToLongControl(int32_t n, int32_t min, int32_t max)
{
  // An empty or reversed integer range has only the minimum control value.
  if (max <= min) return kMinControl;
  if (n < min) n = min;
  if (n > max) n = max;
  // Truncates instead of rounding, so that the middle of 0..2 lands on 0 rather than -1.
  // LongControlToNewRange(0, 0, 2) gives 1.5, which floors back to 1.
  return ToControl(
      std::trunc(((static_cast<double>(n) - min) / (static_cast<double>(max) - min)) * kSpan - kOffset));
}

const SFicPrefix cStandardPrefixDictionary[kFicPrefixCount] = {
    {"p", 1e-12}, {"n", 1e-9}, {"u", 1e-6}, {"m", 1e-3}, {"", 1.0},   {"k", 1e3},
    {"M", 1e6},   {"G", 1e9},  {"T", 1e12}, {"P", 1e15}, {"E", 1e18},
};

// ---- CPluginControl ----

CPluginControl::CPluginControl(uint32_t id, const char* names, bool automatable)
  : mID(id), mNames(names ? names : ""), mAutomatable(automatable)
{
}

CPluginControl_Continuous::CPluginControl_Continuous(uint32_t id, const char* names, double min, double max,
                                                     bool automatable)
  : CPluginControl(id, names, automatable), mMin(min), mMax(max)
{
}

// ---- Linear ----

CPluginControl_Linear::CPluginControl_Linear(uint32_t id, const char* names, double min, double max,
                                             double step, double defaultValue, bool automatable,
                                             int firstPrefix, int lastPrefix)
  : CPluginControl_Continuous(id, names, min, max, automatable),
    mStep(step),
    mFirstPrefix(firstPrefix < 0 ? 0 : (firstPrefix >= kFicPrefixCount ? kFicPrefixCount - 1 : firstPrefix)),
    mLastPrefix(lastPrefix < 0 ? 0 : (lastPrefix >= kFicPrefixCount ? kFicPrefixCount - 1 : lastPrefix))
{
  // Counts both ends: 0..10 with step 0.5 gives 10 / 0.5 + 1 = 21. A step of zero or less gives 0
  // steps.
  const double steps = step > 0.0 ? std::fabs(max - min) / step + 1.0 : 0.0;
  mNumSteps = steps >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(steps);
  // ConvertContinuousToControl clamps the default into the range, as DoubleToLongControl does.
  SetDefaultValue(ConvertContinuousToControl(defaultValue));
}

double CPluginControl_Linear::ConvertControlToContinuous(int32_t value) const
{
  return LongControlToDouble(value, GetMin(), GetMax());
}

int32_t CPluginControl_Linear::ConvertContinuousToControl(double x) const
{
  return DoubleToLongControl(x, GetMin(), GetMax());
}

void CPluginControl_Linear::GetValueString(int32_t value, char* text, size_t textSize) const
{
  if (!text || textSize == 0) return;
  const double x = ConvertControlToContinuous(value);
  int p = mFirstPrefix;
  // Keeps the largest prefix in the allowed span whose factor is at most |x|. With the default
  // span, 22000 picks k (1e3) and gives "22.0 k". For 0 or 0.5 no factor qualifies, so p stays at
  // mFirstPrefix.
  for (int i = mFirstPrefix; i <= mLastPrefix; ++i)
    if (std::fabs(x) >= cStandardPrefixDictionary[i].mFactor) p = i;
  const double shown = x / cStandardPrefixDictionary[p].mFactor;
  const char* sym = cStandardPrefixDictionary[p].mSymbol;
  // Three significant figures, as a narrow host display shows them.
  const double mag = std::fabs(shown);
  const int decimals = mag >= 100.0 ? 0 : (mag >= 10.0 ? 1 : 2);
  // A space separates number and symbol only when the symbol is non-empty. snprintf truncates to
  // textSize and always terminates.
  std::snprintf(text, textSize, *sym ? "%.*f %s" : "%.*f%s", decimals, shown, sym);
}

// ---- Discrete ----

CPluginControl_Discrete::CPluginControl_Discrete(uint32_t id, const char* names, int32_t min, int32_t max,
                                                 int32_t defaultValue, bool automatable)
  : CPluginControl(id, names, automatable), mMin(min), mMax(max)
{
  SetDefaultValue(ConvertDiscreteToControl(defaultValue));
}

int32_t CPluginControl_Discrete::ConvertControlToDiscrete(int32_t value) const
{
  return LongControlToNewRange(value, mMin, mMax);
}

int32_t CPluginControl_Discrete::ConvertDiscreteToControl(int32_t n) const
{
  return LongToLongControl(n, mMin, mMax);
}

int32_t CPluginControl_Discrete::GetNumSteps() const
{
  // Computed in 64 bits because max - min + 1 overflows int32 for the full range (2^32). A
  // reversed range gives 0.
  const int64_t n = static_cast<int64_t>(mMax) - mMin + 1;
  return n > INT32_MAX ? INT32_MAX : (n < 0 ? 0 : static_cast<int32_t>(n));
}

void CPluginControl_Discrete::GetValueString(int32_t value, char* text, size_t textSize) const
{
  if (text && textSize)
    std::snprintf(text, textSize, "%d", static_cast<int>(ConvertControlToDiscrete(value)));
}

CPluginControl_OnOff::CPluginControl_OnOff(uint32_t id, const char* names, bool defaultOn, bool automatable,
                                           const char* onText, const char* offText)
  : CPluginControl_Discrete(id, names, 0, 1, defaultOn ? 1 : 0, automatable),
    mOnText(onText ? onText : "On"),
    mOffText(offText ? offText : "Off")
{
}

void CPluginControl_OnOff::GetValueString(int32_t value, char* text, size_t textSize) const
{
  if (text && textSize)
    std::snprintf(text, textSize, "%s", ConvertControlToDiscrete(value) ? mOnText.c_str() : mOffText.c_str());
}

CPluginControl_List::CPluginControl_List(uint32_t id, const char* names,
                                         const std::vector<std::string>& texts, int32_t defaultValue,
                                         bool automatable)
  : CPluginControl_Discrete(id, names, 0, texts.empty() ? 0 : static_cast<int32_t>(texts.size()) - 1,
                            defaultValue, automatable),
    mTexts(texts)
{
}

void CPluginControl_List::GetValueString(int32_t value, char* text, size_t textSize) const
{
  if (!text || !textSize) return;
  const int32_t n = ConvertControlToDiscrete(value);
  // A position outside the list prints as a bare number instead of indexing past the end.
  if (n >= 0 && n < static_cast<int32_t>(mTexts.size()))
    std::snprintf(text, textSize, "%s", mTexts[static_cast<size_t>(n)].c_str());
  else std::snprintf(text, textSize, "%d", static_cast<int>(n));
}
