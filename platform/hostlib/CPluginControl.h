// Host controls of the plug-in library stand-in: one object per automatable
// control of an instance, holding a signed 32-bit control value whose whole
// range, -2147483648 to 2147483647, spans the control's range from its
// minimum to its maximum. The conversions between control values and plain
// numbers are the library's and are exact (double precision throughout).
//
// Threading: a control's value is written by the host's threads (automation,
// restore) and the editor's thread, and read by either; it is held in an
// atomic so each read sees one whole value. Everything else is fixed at
// construction. Nothing here blocks or allocates after construction.
#pragma once

#include "FicTypes.h"

#include <atomic>
#include <string>
#include <vector>

// The library's conversions, as free functions for the control classes and
// for callers that hold no control.
double LongControlToDouble(int32_t value, double min, double max);
int32_t DoubleToLongControl(double x, double min, double max);
int32_t LongControlToNewRange(int32_t value, int32_t min, int32_t max);
int32_t LongToLongControl(int32_t n, int32_t min, int32_t max);

// SI prefixes a linear control may use when it shows its value.
struct SFicPrefix {
  const char* mSymbol;
  double mFactor;
};
// Ordered from pico up to exa; kFicPrefixUnity and kFicPrefixExa index it.
extern const SFicPrefix cStandardPrefixDictionary[];
inline constexpr int kFicPrefixCount = 11;
inline constexpr int kFicPrefixUnity = 4;
inline constexpr int kFicPrefixExa = 10;

// The interface's control kinds (ZqHostLibAPI.h), which the host reads.
enum EFicControlKind : int32_t {
  kFicControlLinear = ZqControlLinear,
  kFicControlDiscrete = ZqControlDiscrete,
  kFicControlOnOff = ZqControlOnOff,
  kFicControlList = ZqControlList,
};

class CPluginControl {
public:
  CPluginControl(uint32_t id, const char* names, bool automatable);
  virtual ~CPluginControl() = default;
  CPluginControl(const CPluginControl&) = delete;
  CPluginControl& operator=(const CPluginControl&) = delete;

  uint32_t GetID() const { return mID; }
  // Name variants, longest first, separated by line feeds.
  const char* GetNames() const { return mNames.c_str(); }
  bool IsAutomatable() const { return mAutomatable; }

  int32_t GetValue() const { return mValue.load(std::memory_order_relaxed); }
  virtual void SetValue(int32_t value) { mValue.store(value, std::memory_order_relaxed); }
  int32_t GetDefaultValue() const { return mDefaultValue; }

  virtual EFicControlKind GetKind() const = 0;
  virtual int32_t GetNumSteps() const = 0;
  // The value as the host shows it, e.g. "22.0 k" or "On"; always terminated.
  virtual void GetValueString(int32_t value, char* text, size_t textSize) const = 0;

protected:
  void SetDefaultValue(int32_t value)
  {
    mDefaultValue = value;
    mValue.store(value, std::memory_order_relaxed);
  }

private:
  uint32_t mID;
  std::string mNames;
  bool mAutomatable;
  int32_t mDefaultValue = 0;
  std::atomic<int32_t> mValue{0};
};

class CPluginControl_Continuous : public CPluginControl {
public:
  CPluginControl_Continuous(uint32_t id, const char* names, double min, double max, bool automatable);

  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }

  virtual double GetContinuous() const { return ConvertControlToContinuous(GetValue()); }
  virtual void SetContinuous(double x) { SetValue(ConvertContinuousToControl(x)); }
  virtual double ConvertControlToContinuous(int32_t value) const = 0;
  virtual int32_t ConvertContinuousToControl(double x) const = 0;

private:
  double mMin;
  double mMax;
};

class CPluginControl_Linear : public CPluginControl_Continuous {
public:
  // firstPrefix and lastPrefix index cStandardPrefixDictionary (both included).
  CPluginControl_Linear(uint32_t id, const char* names, double min, double max, double step,
                        double defaultValue, bool automatable, int firstPrefix = kFicPrefixUnity,
                        int lastPrefix = kFicPrefixExa);

  double ConvertControlToContinuous(int32_t value) const override;
  int32_t ConvertContinuousToControl(double x) const override;

  EFicControlKind GetKind() const override { return kFicControlLinear; }
  int32_t GetNumSteps() const override { return mNumSteps; }
  void GetValueString(int32_t value, char* text, size_t textSize) const override;
  double GetStep() const { return mStep; }

private:
  double mStep;
  int32_t mNumSteps;
  int mFirstPrefix;
  int mLastPrefix;
};

class CPluginControl_Discrete : public CPluginControl {
public:
  CPluginControl_Discrete(uint32_t id, const char* names, int32_t min, int32_t max, int32_t defaultValue,
                          bool automatable);

  int32_t GetMin() const { return mMin; }
  int32_t GetMax() const { return mMax; }

  virtual int32_t GetDiscrete() const { return ConvertControlToDiscrete(GetValue()); }
  virtual void SetDiscrete(int32_t n) { SetValue(ConvertDiscreteToControl(n)); }
  virtual int32_t ConvertControlToDiscrete(int32_t value) const;
  virtual int32_t ConvertDiscreteToControl(int32_t n) const;

  EFicControlKind GetKind() const override { return kFicControlDiscrete; }
  int32_t GetNumSteps() const override;
  void GetValueString(int32_t value, char* text, size_t textSize) const override;

private:
  int32_t mMin;
  int32_t mMax;
};

class CPluginControl_OnOff : public CPluginControl_Discrete {
public:
  // Null texts give the library's own "On" and "Off".
  CPluginControl_OnOff(uint32_t id, const char* names, bool defaultOn, bool automatable,
                       const char* onText = nullptr, const char* offText = nullptr);

  EFicControlKind GetKind() const override { return kFicControlOnOff; }
  void GetValueString(int32_t value, char* text, size_t textSize) const override;

private:
  std::string mOnText;
  std::string mOffText;
};

class CPluginControl_List : public CPluginControl_Discrete {
public:
  // The control's integer is the position of its text in the list.
  CPluginControl_List(uint32_t id, const char* names, const std::vector<std::string>& texts,
                      int32_t defaultValue, bool automatable);

  EFicControlKind GetKind() const override { return kFicControlList; }
  void GetValueString(int32_t value, char* text, size_t textSize) const override;

private:
  std::vector<std::string> mTexts;
};
