// One plug-in parameter: kind, value in plain units, range, step, shape,
// display precision, texts; and the mapping between plain values and the
// normalized 0..1 values that the editor and the host exchange.
//
// Threading: no lock of its own. Values change only under the plug-in lock
// (editor, host and state paths); the audio thread reads them under the same
// lock; the editor may read them from its own thread without it.
#pragma once

#include "KIT_Containers.h"

#include <atomic>

enum EParamKind {
  ParamKindNone = 0,
  ParamKindList = 1,  // value chosen from the display texts
  ParamKindInt = 2,
  ParamKindEnum = 3,  // value chosen from the display texts
  ParamKindDouble = 4,
};

class IParam {
public:
  struct DisplayText {
    int mValue;
    char mText[32];
  };

  IParam();
  ~IParam() = default;

  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "", const char* group = "", double shape = 1.0);

  void SetNormalized(double normalizedValue);
  double GetNormalized() const;
  double GetNormalized(double value) const;

  // Plain value limited to the range; a NaN is stored unchanged.
  void SetValue(double value);
  double GetValue() const;

  // Writes at most textSize bytes into text, always terminated; truncates.
  // Whole numbers (and display-text lookups) truncate the value toward zero,
  // saturated at int's limits; a NaN counts as 0.
  void GetDisplayForHost(double value, bool normalized, char* text, size_t textSize,
                         bool withDisplayText) const;
  const char* GetDisplayText(int value) const;
  const char* GetNameForHost() const { return mName; }
  const char* GetLabelForHost() const;
  int GetNDisplayTexts() const { return mDisplayTexts.GetSize(); }
  // Null for an index outside the list.
  const char* GetDisplayTextAtIdx(int idx, int* value = nullptr) const;
  bool MapDisplayText(const char* text, int* value) const;
  // Appends a text shown in place of a value (truncated to 31 characters).
  void SetDisplayText(int value, const char* text);

  EParamKind Kind() const { return mKind; }
  double Min() const { return mMin; }
  double Max() const { return mMax; }
  double Step() const { return mStep; }
  double Shape() const { return mShape; }
  double Default() const { return mDefault; }
  int Decimals() const { return mDecimals; }
  const char* Group() const { return mGroup; }
  bool Automatable() const { return mAutomatable; }
  void SetShowNegated(bool negated) { mShowNegated = negated; }
  bool ShowNegated() const { return mShowNegated; }
  void SetKind(EParamKind kind) { mKind = kind; }

private:
  double Clamp(double v) const { return v < mMin ? mMin : (mMax < v ? mMax : v); }

  EParamKind mKind = ParamKindNone;
  // Written under the plug-in lock, read by the editor and the state
  // comparison without it: atomic so a reader never sees half a double.
  std::atomic<double> mValue{0.0};
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mShape = 1.0;
  double mDefault = 0.0;
  int mDecimals = 0;
  char mName[32];
  char mLabel[32];
  char mGroup[32];
  bool mShowNegated = false;
  bool mAutomatable = true;
  KIT_TypedBuf<DisplayText> mDisplayTexts{4096};
};
