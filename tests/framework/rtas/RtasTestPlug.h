// A small plug-in for the binding's tests: a double, an int and a list
// parameter (or a chosen number of doubles), recording resets and parameter
// reactions; its block doubles the input so processing and bypass differ.
// TestProcess wraps it in the real process class without MakePlug.
#pragma once

#include "FicHost.h"
#include "IFxProcessRTAS.h"
#include "IFxRTAS.h"

#include <string>
#include <vector>

class RtasTestPlug : public IFxRTAS {
public:
  // Mixed: "Gain" double 0..2 (default 1), "Steps" int 0..7 (default 3),
  // "Mode" list of three texts (default 1).
  static RtasTestPlug* Mixed();
  // n double parameters "P0".. with range 0..10, default 5.
  static RtasTestPlug* Doubles(int n);

  explicit RtasTestPlug(int nParams);
  ~RtasTestPlug() override;

  void Reset() override;
  void OnParamChange(int paramIdx) override;
  void OnWindowResize() override { ++mResizes; }
  void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) override;

  int mResets = 0;
  double mRateAtReset = 0.0;
  int mResizes = 0;
  std::vector<int> mParamChanges;
  std::vector<std::string>* mDestructionLog = nullptr;
};

class TestProcess : public IFxProcessRTAS {
public:
  explicit TestProcess(IFxRTAS* plug, int32_t nIn = 2, int32_t nOut = 2, int32_t sampleRate = 44100)
    : IFxProcessRTAS(FourCC("ZQKV"), plug)
  {
    SetNumChannels(nIn, nOut);
    SetSampleRate(sampleRate);
  }
  RtasTestPlug* Plug() { return static_cast<RtasTestPlug*>(GetPlug()); }
  void SetTransportClient(void* client) { mMidiClient = client; }
};

// Records host services for one test; restores "no host" when destroyed.
struct ScopedHost {
  explicit ScopedHost(int32_t quantum = 0, int32_t version = 0, bool tokenService = false);
  ~ScopedHost();
  static std::vector<SFicToken>& Tokens();
};
