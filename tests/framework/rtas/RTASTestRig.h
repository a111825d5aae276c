// A plug-in and a minimal process for testing the host-binding base class:
// the plug-in doubles its input and notes its parameter reactions; the process
// records what the plug-in asks of it and holds controls as the library makes
// them. Single-threaded except where a test says otherwise.
#pragma once

#include "IFxRTAS.h"

#include "CPluginControl.h"
#include "FourCC.h"
#include "IFxProcess.h"

#include <climits>
#include <ostream>
#include <string>
#include <vector>

// Parameter 0 a double (-10..10), 1 an integer (0..7), 2 a double (20..1000).
class TestPlug : public IFxRTAS {
public:
  explicit TestPlug(const char* channelIO = "1-1 2-2", int latency = 0, int nPresets = 0)
    : IFxRTAS(IFxInstanceInfo(), 3, channelIO, nPresets, "TestPlug", "", "Velmora", 0x10000,
              static_cast<int>(FourCC("TEST")), static_cast<int>(FourCC("VLMR")), latency, false, false,
              false, 0)
  {
    GetParamAtIdx(0)->InitDouble("Tone", 0.0, -10.0, 10.0, 0.1);
    GetParamAtIdx(1)->InitDouble("Mode", 0.0, 0.0, 7.0, 1.0);
    GetParamAtIdx(1)->SetKind(ParamKindInt);
    GetParamAtIdx(2)->InitDouble("Corner", 20.0, 20.0, 1000.0, 0.1);
  }

  void OnParamChange(int paramIdx) override
  {
    changes.push_back(paramIdx);
    lockHeldInChange = mPlugLock.IsHeldByCaller();
  }

  // Doubles every input so a processed block is told apart from a bypassed one.
  void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) override
  {
    for (int c = 0; c < GetNOutChannels(); ++c)
      for (int i = 0; i < nFrames; ++i) outputs[c][i] = 2.0 * inputs[c][i];
    ++blocks;
  }

  void OnHostIdentified() override { ++hostIdentified; }

  KIT_Mutex& Lock() { return mPlugLock; }
  double OutScratch(int channel, int i) { return mOutChannels.Get(channel)->mScratch.Get()[i]; }
  double InScratch(int channel, int i) { return mInChannels.Get(channel)->mScratch.Get()[i]; }

  std::vector<int> changes;
  bool lockHeldInChange = false;
  int blocks = 0;
  int hostIdentified = 0;
};

// A linear control that notes whether the plug-in lock was held while it was read.
class WatchedLinear : public CPluginControl_Linear {
public:
  WatchedLinear(uint32_t id, const char* name, double min, double max, TestPlug* plug)
    : CPluginControl_Linear(id, name, min, max, 0.1, min, true), mPlug(plug)
  {
  }
  double GetContinuous() const override
  {
    readUnderLock = mPlug->Lock().IsHeldByCaller();
    return CPluginControl_Linear::GetContinuous();
  }
  mutable bool readUnderLock = false;

private:
  TestPlug* mPlug;
};

struct Call {
  std::string what;
  int32_t index;
  int32_t value;
  bool operator==(const Call& o) const { return what == o.what && index == o.index && value == o.value; }
};

inline std::ostream& operator<<(std::ostream& os, const Call& c)
{
  return os << c.what << "(" << c.index << "," << c.value << ")";
}

// Records what the plug-in asks of its process; controls as the library makes them.
class TestProcess : public IFxProcess {
public:
  // The Tone control's range may differ from its parameter's, as a host's could.
  TestProcess(TestPlug* plug, int blockSize, double toneMin = -10.0, double toneMax = 10.0)
    : IFxProcess(FourCC("TEST"), plug), mBlockSize(blockSize)
  {
    AddControl(new CPluginControl_OnOff(FourCC("bypa"), "Master Bypass", false, true));
    tone = new WatchedLinear(FourCC(" ld "), "Tone", toneMin, toneMax, plug);
    AddControl(tone);
    mode = new CPluginControl_Discrete(FourCC(" ld ") + 1, "Mode", 0, 7, 0, true);
    AddControl(mode);
    corner = new CPluginControl_Linear(FourCC(" ld ") + 2, "Corner", 20.0, 1000.0, 0.1, 20.0, true);
    AddControl(corner);
  }

  int32_t SetControlValue(int32_t index, int32_t value) override
  {
    calls.push_back({"set", index, value});
    GetControl(index)->SetValue(value);
    return 0;
  }
  int32_t ProcessTouchControl(int32_t index) override
  {
    calls.push_back({"touch", index, 0});
    return 0;
  }
  int32_t ProcessReleaseControl(int32_t index) override
  {
    calls.push_back({"release", index, 0});
    return 0;
  }
  void DirtyState() override { calls.push_back({"dirty", 0, 0}); }
  int GetHostVersion() override
  {
    ++hostVersionAsked;
    return 0x50010;
  }

  int GetBlockSize() override { return mBlockSize; }
  double GetTempo() override { return 123.5; }
  void GetTimeSig(int* numerator, int* denominator) override
  {
    *numerator = 7;
    *denominator = 8;
  }
  int GetSamplePos() override { return 4411; }
  void GetTime(double* samplePos, double* tempo, double* ppqPos, double* lastBarPpq, int* numerator,
               int* denominator, double* cycleStartPpq, double* cycleEndPpq, bool* transportRunning,
               bool* loopEnabled) override
  {
    // Distinct values in argument order show which field each pointer is.
    *samplePos = 1.0;
    *tempo = 2.0;
    *ppqPos = 3.0;
    *lastBarPpq = 4.0;
    *numerator = 5;
    *denominator = 6;
    *cycleStartPpq = 7.0;
    *cycleEndPpq = 8.0;
    *transportRunning = true;
    *loopEnabled = false;
  }

  std::vector<Call> calls;
  int hostVersionAsked = 0;
  WatchedLinear* tone = nullptr;
  CPluginControl_Discrete* mode = nullptr;
  CPluginControl_Linear* corner = nullptr;

private:
  int mBlockSize;
};
