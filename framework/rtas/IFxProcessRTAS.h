// The concrete process object of an instance: IFxProcess joined with the
// library's real-time effect process. RenderAudio is the audio callback
// (processed, or passed through while the master bypass is on); the rest
// answers the library's and the framework's questions about block size,
// latency, automatable controls and the host's transport.
//
// Threading: RenderAudio runs on the host's real-time thread: it reads the
// library's bypass flag, marks the connected channels and runs one block under
// the plug-in lock, allocating nothing. GetBlockSize runs once, during
// construction. The other queries run on host threads without the plug-in lock.
#pragma once

#include "IFxProcess.h"

class IFxProcessRTAS : public IFxProcess, public CEffectProcessRTAS {
public:
  explicit IFxProcessRTAS(uint32_t uniqueID);
  ~IFxProcessRTAS() override = default;

  int GetBlockSize() override;
  double GetTempo() override;
  void GetTimeSig(int* numerator, int* denominator) override;
  int GetSamplePos() override;
  void GetTime(double* samplePos, double* tempo, double* ppqPos, double* lastBarPpq, int* numerator,
               int* denominator, double* cycleStartPpq, double* cycleEndPpq, bool* transportRunning,
               bool* loopEnabled) override;

  int32_t IsControlAutomatable(int32_t index, short* automatable) override;
  int32_t GetDelaySamplesLong(int32_t* delay) override;
  void RenderAudio(float** inputs, float** outputs, int32_t nFrames) override;

protected:
  // Around a ready-made plug-in (taken over; may be null), for tests.
  IFxProcessRTAS(uint32_t uniqueID, IFxRTAS* plug);
};

// The host's transport client as the queries use it. Nothing in this system
// creates one; a host that offers transport data supplies one.
class IFxTransportClient {
public:
  virtual ~IFxTransportClient() {}
  virtual double GetTempo() = 0;
  virtual void GetMeter(int* numerator, int* denominator) = 0;
  virtual unsigned char IsTransportRunning() = 0;
  virtual int64_t GetStoppedSampleLocation() = 0;
  virtual int64_t GetCurrentSampleLocation() = 0;
  virtual int64_t GetTickPosition(int64_t sampleLocation) = 0;  // 960000 ticks per quarter note
};
