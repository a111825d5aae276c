/*
 * Holds a parameter's setup from InitDouble and maps plain values to 0..1 and back through the
 * exponent mShape, so n = ((v - min) / (max - min))^(1/shape). Display texts, appended by
 * SetDisplayText, replace numbers in host text and map typed texts back to values; lookups are
 * linear and the first match wins.
 */
#include "IParam.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A value truncated toward zero to an int, saturated at int's limits: a plain
// cast is undefined outside that range (a NaN gives 0).
int TruncToInt(double v)
{
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

IParam::IParam()
{
  std::memset(mName, 0, sizeof mName);
  std::memset(mLabel, 0, sizeof mLabel);
  std::memset(mGroup, 0, sizeof mGroup);
}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                        const char* label, const char* group, double shape)
{
  // A kind chosen earlier with SetKind is kept; only an unset kind becomes double.
  if (mKind == ParamKindNone) mKind = ParamKindDouble;
  KIT_CopyText(mName, name);
  KIT_CopyText(mLabel, label);
  KIT_CopyText(mGroup, group);

  mValue.store(defaultVal, std::memory_order_relaxed);
  mMin = minVal;
  // With a positive step the range never collapses: min 5, max 5, step 0.5 gives max 5.5, so
  // GetNormalized never divides by zero.
  mMax = maxVal > minVal + step ? maxVal : minVal + step;
  mStep = step;
  mDefault = defaultVal;

  mDecimals = 0;
  // The decimals shown are the digits the step needs, at most 6: step 0.25 becomes 2.5, then 25,
  // giving 2.
  for (double s = step; s != std::floor(s) && mDecimals < 6; s *= 10.0) ++mDecimals;

  // A zero shape keeps the current one, since GetNormalized raises to 1/shape.
  if (shape != 0.0) mShape = shape;
}

// Out of line: inlined atomic accesses through a pointer that might be null
// draw a false GCC warning at every call site.
void IParam::SetValue(double value) { mValue.store(Clamp(value), std::memory_order_relaxed); }
double IParam::GetValue() const { return mValue.load(std::memory_order_relaxed); }

void IParam::SetNormalized(double normalizedValue)
{
  // Example: range 0..100, shape 2, n 0.5 gives 25.
  double v = mMin + (mMax - mMin) * std::pow(normalizedValue, mShape);
  // Non-double kinds snap to the nearest multiple of the step, counted from zero rather than from
  // mMin: step 1 turns 2.6 into 3.
  if (mKind != ParamKindDouble) v = mStep * std::floor(v / mStep + 0.5);
  if (v > mMax) v = mMax;  // no lower limit: n is expected in 0..1
  mValue.store(v, std::memory_order_relaxed);
}

double IParam::GetNormalized() const { return GetNormalized(GetValue()); }

double IParam::GetNormalized(double value) const
{
  // Inverse of SetNormalized, without step rounding; out-of-range values give 0 or 1. Example: 25
  // in 0..100 with shape 2 gives 0.25^0.5 = 0.5.
  return std::pow((Clamp(value) - mMin) / (mMax - mMin), 1.0 / mShape);
}

const char* IParam::GetDisplayText(int value) const
{
  for (int i = 0; i < mDisplayTexts.GetSize(); ++i)
    if (mDisplayTexts[static_cast<size_t>(i)].mValue == value)
      return mDisplayTexts[static_cast<size_t>(i)].mText;
  return "";
}

void IParam::GetDisplayForHost(double value, bool normalized, char* text, size_t textSize,
                               bool withDisplayText) const
{
  if (!text || textSize == 0) return;
  if (normalized) value = mMin + (mMax - mMin) * std::pow(value, mShape);
  if (withDisplayText) {
    const char* dt = GetDisplayText(TruncToInt(value));
    if (dt[0]) {
      KIT_CopyText(text, textSize, dt);
      return;
    }
  }
  // Negation applies only to the number; the display-text lookup above used the stored sign.
  if (mShowNegated) value = -value;
  // Step 0.25 prints 1.5 as 1.50; a whole step prints the truncated integer.
  if (mDecimals != 0) std::snprintf(text, textSize, "%.*f", mDecimals, value);
  else std::snprintf(text, textSize, "%d", TruncToInt(value));
}

const char* IParam::GetLabelForHost() const
{
  // A value shown by its text needs no unit label.
  return GetDisplayText(TruncToInt(GetValue()))[0] ? "" : mLabel;
}

const char* IParam::GetDisplayTextAtIdx(int idx, int* value) const
{
  if (idx < 0 || idx >= mDisplayTexts.GetSize()) return nullptr;
  const DisplayText& dt = mDisplayTexts[static_cast<size_t>(idx)];
  if (value) *value = dt.mValue;
  return dt.mText;
}

bool IParam::MapDisplayText(const char* text, int* value) const
{
  if (!text) return false;
  for (int i = 0; i < mDisplayTexts.GetSize(); ++i) {
    const DisplayText& dt = mDisplayTexts[static_cast<size_t>(i)];
    if (std::strcmp(dt.mText, text) == 0) {
      if (value) *value = dt.mValue;
      return true;
    }
  }
  return false;
}

void IParam::SetDisplayText(int value, const char* text)
{
  const int n = mDisplayTexts.GetSize();
  mDisplayTexts.Resize(n + 1);
  DisplayText& dt = mDisplayTexts[static_cast<size_t>(n)];
  dt.mValue = value;
  std::memset(dt.mText, 0, sizeof dt.mText);
  KIT_CopyText(dt.mText, text);
}
