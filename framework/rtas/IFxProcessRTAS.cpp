/*
 * Supplies the real-time half of the instance process: the block callback, the automation and
 * latency answers the library asks for, and transport queries. The transport queries read through
 * an optional host transport client held in mMidiClient, and while that client is null they return
 * zeros or leave their outputs untouched.
 */
#include "IFxProcessRTAS.h"

#include "IFxRTAS.h"

namespace {
IFxTransportClient* Client(void* client) { return static_cast<IFxTransportClient*>(client); }
}  // namespace

IFxProcessRTAS::IFxProcessRTAS(uint32_t uniqueID, IFxRTAS* plug) : IFxProcess(uniqueID, plug)
{
  // Created is called from this constructor rather than from IFxProcess's because it calls
  // GetBlockSize, which is pure in IFxProcess and only dispatches here once this part of the
  // object is built.
  if (mPlug) mPlug->Created(this);
}

int IFxProcessRTAS::GetBlockSize() { return GetMaximumRTASQuantum(); }

void IFxProcessRTAS::RenderAudio(float** inputs, float** outputs, int32_t nFrames)
{
  // Connections are refreshed before every block, so channel-count and side-chain changes reach
  // the effect.
  mPlug->SetIO(GetNumInputs(), GetNumOutputs());
  if (IsBypassed()) mPlug->ProcessAudioBypassed(inputs, outputs, nFrames);
  else mPlug->ProcessAudio(inputs, outputs, nFrames);
}

int32_t IFxProcessRTAS::IsControlAutomatable(int32_t index, short* automatable)
{
  if (!automatable) return ZqBadArgErr;
  const int paramIdx = ZqParamOfControl(index);
  if (index == ZqMasterBypassControl) {
    *automatable = 1;
  } else if (mPlug && paramIdx >= 0 && paramIdx < mPlug->GetNParams()) {
    *automatable = mPlug->GetParamAtIdx(paramIdx)->Automatable() ? 1 : 0;
  } else {
    *automatable = 0;
  }
  return ZqNoErr;
}

int32_t IFxProcessRTAS::GetDelaySamplesLong(int32_t* delay)
{
  if (!delay) return ZqBadArgErr;
  *delay = mPlug ? mPlug->GetLatency() : 0;
  return ZqNoErr;
}

int IFxProcessRTAS::GetSamplePos()
{
  if (!mMidiClient) return 0;
  // Only the low 32 bits are kept, so location 0x100000005 reports 5.
  return static_cast<int>(
      static_cast<uint32_t>(Client(mMidiClient)->GetCurrentSampleLocation() & 0xFFFFFFFF));
}

double IFxProcessRTAS::GetTempo() { return mMidiClient ? Client(mMidiClient)->GetTempo() : 0.0; }

void IFxProcessRTAS::GetTimeSig(int* numerator, int* denominator)
{
  if (mMidiClient) Client(mMidiClient)->GetMeter(numerator, denominator);
}

void IFxProcessRTAS::GetTime(double* samplePos, double* tempo, double* ppqPos, double* lastBarPpq,
                             int* numerator, int* denominator, double* cycleStartPpq, double* cycleEndPpq,
                             bool* transportRunning, bool* loopEnabled)
{
  if (!mMidiClient) return;
  IFxTransportClient* c = Client(mMidiClient);
  const int64_t current = c->GetCurrentSampleLocation();
  *samplePos = static_cast<double>(current);
  *tempo = c->GetTempo();
  c->GetMeter(numerator, denominator);
  *transportRunning = c->IsTransportRunning() != 0;
  // ppqPos uses the stopped location while the transport is halted, whereas samplePos always uses
  // the current one; 1,920,000 ticks give 2.0 quarter notes.
  const int64_t location = *transportRunning ? c->GetCurrentSampleLocation() : c->GetStoppedSampleLocation();
  *ppqPos = static_cast<double>(c->GetTickPosition(location)) / 960000.0;
  *lastBarPpq = 0.0;
  *cycleStartPpq = 0.0;
  *cycleEndPpq = 0.0;
  *loopEnabled = false;
}
