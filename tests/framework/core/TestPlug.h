// A plug-in object for the core's tests: IFxBase with its host operations
// recorded, and OnParamChange recorded with the value the parameter held.
#pragma once

#include "IFxBase.h"

#include <string>
#include <vector>

// Host callbacks are appended to mEvents in call order. The time and MIDI queries answer zero or
// false.
class TestPlug : public IFxBase {
public:
  struct Event {
    std::string what;
    int idx;
    double value;
  };

  // Fixed product, maker, version and API arguments are passed to IFxBase. The parameter count,
  // channel layout, presets, latency and name come from the caller.
  TestPlug(int nParams, const char* channelIO = "1-1 2-2", int nPresets = 0, int latency = 0,
           const char* effectName = "Test")
    : IFxBase(nParams, channelIO, nPresets, effectName, "TestProduct", "TestMaker", 0x10000, 1, 2, latency,
              false, false, false, kAPIRTAS)
  {
    // The latency delay line is built only when there are inputs, sized from the channel counts
    // and the latency.
    if (GetNInChannels() > 0) {
      mLatencyDelay =
          new LatencyDelayLine(static_cast<unsigned>(GetNInChannels()),
                               static_cast<unsigned>(GetNOutChannels()), static_cast<unsigned>(latency));
    }
  }

  // The base runs first, and then the value the parameter holds afterwards is recorded. An index
  // with no parameter records 0.
  void OnParamChange(int idx) override
  {
    IFxBase::OnParamChange(idx);
    IParam* p = GetParamAtIdx(idx);
    mEvents.push_back({"OnParamChange", idx, p ? p->GetValue() : 0.0});
  }

  void BeginInformHostOfParamChange(int idx) override { mEvents.push_back({"Begin", idx, 0.0}); }
  void InformHostOfParamChange(int idx, double normalized) override
  {
    mEvents.push_back({"Inform", idx, normalized});
    // The plain value is read at the moment of informing, so tests can tell whether the change was
    // applied before the host was told.
    mInformValue = GetParamAtIdx(idx)->GetValue();
  }
  void EndInformHostOfParamChange(int idx) override { mEvents.push_back({"End", idx, 0.0}); }
  void InformHostOfProgramChange() override { mEvents.push_back({"ProgramChange", -1, 0.0}); }
  int GetSamplePos() override { return 0; }
  double GetTempo() override { return 0.0; }
  void GetTimeSig(int*, int*) override {}
  void GetTime(ITimeInfo*) override {}
  void ResizeGraphics(int, int) override {}
  bool SendMidiMsg(IMidiMsg*) override { return false; }

  // These accessors expose the plug lock and the buffers to tests.
  KIT_Mutex& Lock() { return mPlugLock; }
  double** InData() { return mInData.Get(); }
  double** OutData() { return mOutData.Get(); }
  LatencyDelayLine* Delay() { return mLatencyDelay; }

  std::vector<Event> mEvents;
  double mInformValue = 0.0;
};
