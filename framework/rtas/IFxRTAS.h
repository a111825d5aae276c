// The plug-in base class for the host's plug-in library: fills in the host
// operations that IFxBase leaves open (parameter changes towards the host,
// transport, host identity, editor resize, MIDI out), turns host control
// values into parameter values, and runs one audio block, processed or
// bypassed, under the plug-in lock. It reaches the library only through its
// process object (IFxProcess), which owns it and binds itself in Created.
//
// Threading:
// - Real-time thread: SetIO, ProcessAudio, ProcessAudioBypassed. Each takes
//   the plug-in lock (the processing calls for the whole block) and none
//   allocates. SetIO also runs once on a host thread, from EffectInit.
// - Host threads: Created (once, during construction), SetParameter (reads
//   the host control first, then takes the plug-in lock),
//   SetSideChainConnected (takes the plug-in lock), transport queries and
//   GetHost (no lock).
// - Editor thread: InformHostOfParamChange runs inside SetParameterFromGUI,
//   which holds the plug-in lock; Begin/EndInformHostOfParamChange take none.
#pragma once

#include "IFxBase.h"

class IFxProcess;

class IFxRTAS : public IFxBase {
public:
  IFxRTAS(IFxInstanceInfo instanceInfo, int nParams, const char* channelIOStr, int nPresets,
          const char* effectName, const char* productName, const char* manufacturerName, int vendorVersion,
          int uniqueID, int manufacturerID, int latency, bool doesMidi, bool doesChunks, bool isInstrument,
          int nSideChainChannels);
  ~IFxRTAS() override = default;

  // Binds the process that owns this plug-in and adopts the host's block size.
  void Created(IFxProcess* process);

  void SetIO(int nInputs, int nOutputs);
  void ProcessAudio(float** inputs, float** outputs, int nFrames);
  void ProcessAudioBypassed(float** inputs, float** outputs, int nFrames);

  // A host control changed; hostControlIdx is numbered as ZqHostLibAPI.h says
  // (ZqControlOfParam).
  void SetParameter(int hostControlIdx);
  void SetSideChainConnected(bool connected);

  IFxProcess* GetProcess() const { return mProcess; }
  bool IsSideChainConnected() const { return mSideChainConnected; }

  // ---- IFxBase host operations ----
  void BeginInformHostOfParamChange(int paramIdx) override;
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void InformHostOfProgramChange() override;
  int GetSamplePos() override;
  double GetTempo() override;
  void GetTimeSig(int* numerator, int* denominator) override;
  void GetTime(ITimeInfo* info) override;
  int GetHost() override;
  void ResizeGraphics(int width, int height) override;
  bool SendMidiMsg(IMidiMsg* msg) override;
  void DirtyPTCompareState() override;

private:
  // Host control index of a parameter, or 0 when there is none to address.
  int HostControlOfParam(int paramIdx) const;

  bool mSideChainConnected = false;
  IFxProcess* mProcess = nullptr;  // not owned: the process owns this plug-in
};
