// A plug-in for the editor's tests: IFxBase with the host operations recorded
// (gestures, informs) and every change from the editor recorded with its
// normalized value. Parameters are plain doubles 0..100 unless set up else.
#pragma once

#include "IFxBase.h"
#include "IParam.h"

#include <string>
#include <vector>

class RecordingPlug : public IFxBase {
public:
  struct Event {
    std::string what;  // "GUI", "Begin", "End", "Inform", "Resize"
    int idx;
    double value;

    bool operator==(const Event& o) const { return what == o.what && idx == o.idx && value == o.value; }
  };

  explicit RecordingPlug(int nParams = 5)
    : IFxBase(nParams, "1-1 2-2", 0, "Test", "TestProduct", "TestMaker", 0x10000, 1, 2, 0, false, true, false,
              kAPIRTAS)
  {
    for (int i = 0; i < nParams; ++i) GetParamAtIdx(i)->InitDouble("Param", 0.0, 0.0, 100.0, 0.01, "dB");
  }

  void SetParameterFromGUI(int paramIdx, double normalizedValue) override
  {
    mEvents.push_back({"GUI", paramIdx, normalizedValue});
    IFxBase::SetParameterFromGUI(paramIdx, normalizedValue);
  }
  void BeginInformHostOfParamChange(int idx) override { mEvents.push_back({"Begin", idx, 0.0}); }
  void InformHostOfParamChange(int, double) override {}
  void EndInformHostOfParamChange(int idx) override { mEvents.push_back({"End", idx, 0.0}); }
  void InformHostOfProgramChange() override {}
  int GetSamplePos() override { return 0; }
  double GetTempo() override { return 120.0; }
  void GetTimeSig(int*, int*) override {}
  void GetTime(ITimeInfo*) override {}
  void ResizeGraphics(int w, int h) override { mEvents.push_back({"Resize", w, static_cast<double>(h)}); }
  bool SendMidiMsg(IMidiMsg*) override { return false; }

  // Only the gesture calls, in order ("Begin 3", "End 3").
  std::vector<std::string> Gestures() const
  {
    std::vector<std::string> out;
    for (const Event& e : mEvents)
      if (e.what == "Begin" || e.what == "End") out.push_back(e.what + " " + std::to_string(e.idx));
    return out;
  }
  std::vector<double> GUIValues() const
  {
    std::vector<double> out;
    for (const Event& e : mEvents)
      if (e.what == "GUI") out.push_back(e.value);
    return out;
  }

  std::vector<Event> mEvents;
};
