/*
 * Implements the host-facing half of the effect. Construction prepares channel connections, a
 * latency delay line and a default block size, and Created later binds the owning IFxProcess.
 * Parameter traffic runs both ways through host control indices: SetParameter reads a host control
 * into the parameter, while the Inform calls turn stored parameter values back into control
 * values. Audio and side-chain calls share mPlugLock and mSideChainConnected. Host queries go
 * through mProcess and fall back to neutral answers when it is null.
 */
#include "IFxRTAS.h"

#include "FxLog.h"
#include "IFxProcess.h"
#include "IGraphics.h"
#include "KIT_Mutex.h"

#include <cstdint>

IFxRTAS::IFxRTAS(IFxInstanceInfo, int nParams, const char* channelIOStr, int nPresets, const char* effectName,
                 const char* productName, const char* manufacturerName, int vendorVersion, int uniqueID,
                 int manufacturerID, int latency, bool doesMidi, bool doesChunks, bool isInstrument,
                 int /*nSideChainChannels: the library announces the side chain itself*/)
  : IFxBase(nParams, channelIOStr, nPresets, effectName, productName, manufacturerName, vendorVersion,
            uniqueID, manufacturerID, latency, doesMidi, doesChunks, isInstrument, kAPIRTAS)
{
  Trace("IFxRTAS", 37, "%s", effectName ? effectName : "");

  const int nIn = GetNInChannels();
  if (nIn > 0) {
    // A delay line is made only when there are inputs, and a negative latency is clamped to 0.
    mLatencyDelay = new LatencyDelayLine(static_cast<unsigned>(nIn), static_cast<unsigned>(GetNOutChannels()),
                                         static_cast<unsigned>(latency > 0 ? latency : 0));
  }
  // All channels start connected; SetIO narrows this once the host reports its counts.
  SetInputChannelConnections(0, nIn, true);
  SetOutputChannelConnections(0, GetNOutChannels(), true);
  // 1024 holds until Created adopts the host's maximum block size.
  SetBlockSize(1024);
}

void IFxRTAS::Created(IFxProcess* process)
{
  mProcess = process;
  PruneUninitializedPresets();
  if (mProcess) SetBlockSize(mProcess->GetBlockSize());
  OnHostIdentified();
}

void IFxRTAS::SetIO(int nInputs, int nOutputs)
{
  // The side chain comes and goes on a host thread, which clears the scratch
  // buffers that a disconnected input falls back to: both sides hold the lock.
  KIT_Mutex::Guard lock(mPlugLock);
  // A connected side chain counts as one extra input. With 2 effect inputs, 2 host inputs and the
  // side chain on, n is 3 and is clamped to 2. With 4 effect inputs and 2 host inputs, channels 2
  // and 3 are marked disconnected.
  const int n = mSideChainConnected ? nInputs + 1 : nInputs;
  const int nIn = GetNInChannels(), nOut = GetNOutChannels();
  const int connectedIn = n < 0 ? 0 : (n > nIn ? nIn : n);
  const int connectedOut = nOutputs < 0 ? 0 : (nOutputs > nOut ? nOut : nOutputs);
  SetInputChannelConnections(0, connectedIn, true);
  SetInputChannelConnections(connectedIn, nIn - connectedIn, false);
  SetOutputChannelConnections(0, connectedOut, true);
  SetOutputChannelConnections(connectedOut, nOut - connectedOut, false);
}

void IFxRTAS::ProcessAudio(float** inputs, float** outputs, int nFrames)
{
  KIT_Mutex::Guard lock(mPlugLock);
  AttachInputBuffers(0, GetNInChannels(), inputs, nFrames);
  AttachOutputBuffers(0, GetNOutChannels(), outputs);
  ProcessBuffers(0.0f, nFrames);
}

void IFxRTAS::ProcessAudioBypassed(float** inputs, float** outputs, int nFrames)
{
  KIT_Mutex::Guard lock(mPlugLock);
  AttachInputBuffers(0, GetNInChannels(), inputs, nFrames);
  AttachOutputBuffers(0, GetNOutChannels(), outputs);
  PassThroughBuffers(0.0f, nFrames);
}

int IFxRTAS::HostControlOfParam(int paramIdx) const
{
  // 0 doubles as "no control", so callers can test the result directly. A missing process, a
  // missing parameter or an invalid library control all give 0.
  if (!mProcess || !GetParamAtIdx(paramIdx)) return 0;
  const int c = ZqControlOfParam(paramIdx);
  return mProcess->IsValidControlIndex(c) ? c : 0;
}

void IFxRTAS::BeginInformHostOfParamChange(int paramIdx)
{
  if (const int c = HostControlOfParam(paramIdx)) mProcess->ProcessTouchControl(c);
}

void IFxRTAS::EndInformHostOfParamChange(int paramIdx)
{
  if (const int c = HostControlOfParam(paramIdx)) mProcess->ProcessReleaseControl(c);
}

void IFxRTAS::InformHostOfParamChange(int paramIdx,
                                      double /*normalizedValue: the stored value is what counts*/)
{
  const int c = HostControlOfParam(paramIdx);
  const IParam* param = GetParamAtIdx(paramIdx);
  if (!c || !param) return;
  const double value = param->GetValue();
  int32_t controlValue = 0;
  // Each kind uses its control's own converter. A control of the wrong class, or a kind with no
  // control, sends nothing.
  switch (param->Kind()) {
    case ParamKindList:
    case ParamKindInt:
    case ParamKindEnum: {
      auto* control = dynamic_cast<CPluginControl_Discrete*>(mProcess->GetControl(c));
      if (!control) return;
      controlValue = control->ConvertDiscreteToControl(TruncateToInt32(value));
      break;
    }
    case ParamKindDouble: {
      auto* control = dynamic_cast<CPluginControl_Continuous*>(mProcess->GetControl(c));
      if (!control) return;
      controlValue = control->ConvertContinuousToControl(value);
      break;
    }
    default:
      return;
  }
  // This goes through IFxProcess::SetControlValue, which stores the value on the control at once.
  mProcess->SetControlValue(c, controlValue);
}

void IFxRTAS::InformHostOfProgramChange()
{
  for (int i = 0; i < GetNParams(); ++i) {
    // Each parameter is sent as a touch, set and release sequence.
    BeginInformHostOfParamChange(i);
    InformHostOfParamChange(i, 0.0);
    EndInformHostOfParamChange(i);
  }
}

void IFxRTAS::SetParameter(int hostControlIdx)
{
  if (!mProcess || !mProcess->IsValidControlIndex(hostControlIdx)) return;
  const int paramIdx = ZqParamOfControl(hostControlIdx);
  IParam* param = GetParamAtIdx(paramIdx);
  if (!param) return;

  // The control is read before the lock: the library holds its own state.
  double value = 0.0;
  switch (param->Kind()) {
    case ParamKindList:
    case ParamKindInt:
    case ParamKindEnum: {
      auto* control = dynamic_cast<CPluginControl_Discrete*>(mProcess->GetControl(hostControlIdx));
      if (!control) return;
      value = static_cast<double>(control->GetDiscrete());
      break;
    }
    case ParamKindDouble: {
      auto* control = dynamic_cast<CPluginControl_Continuous*>(mProcess->GetControl(hostControlIdx));
      if (!control) return;
      value = control->GetContinuous();
      break;
    }
    default:
      return;  // no control is made for such a parameter
  }

  KIT_Mutex::Guard lock(mPlugLock);
  // The editor is updated before the parameter and before OnParamChange, all while holding the
  // lock.
  if (IGraphics* graphics = GetGraphics()) graphics->SetParameterFromPlug(paramIdx, value, false);
  param->SetValue(value);
  OnParamChange(paramIdx);
}

void IFxRTAS::SetSideChainConnected(bool connected)
{
  // Under the lock: the scratch buffers are what a running block reads.
  KIT_Mutex::Guard lock(mPlugLock);
  // Setting the same state again leaves the scratch buffers untouched.
  if (connected == mSideChainConnected) return;
  ZeroScratchBuffers();
  mSideChainConnected = connected;
}

int IFxRTAS::GetHost()
{
  // The host is identified lazily on the first call; without a process its version is 0.
  if (mHost == kHostUnidentified) SetHost("ProTools", mProcess ? mProcess->GetHostVersion() : 0);
  return mHost;
}

// The transport queries answer like a host without transport until a process
// is bound (only a plug-in used outside the host has none).
int IFxRTAS::GetSamplePos() { return mProcess ? mProcess->GetSamplePos() : 0; }
double IFxRTAS::GetTempo() { return mProcess ? mProcess->GetTempo() : 0.0; }

void IFxRTAS::GetTimeSig(int* numerator, int* denominator)
{
  if (mProcess) mProcess->GetTimeSig(numerator, denominator);
}

void IFxRTAS::GetTime(ITimeInfo* info)
{
  if (!mProcess || !info) return;
  // Copies the process's transport answers straight into the fields of info; without a process or
  // info, nothing is written.
  mProcess->GetTime(&info->mSamplePos, &info->mTempo, &info->mPpqPos, &info->mLastBarPpq, &info->mTimeSigNum,
                    &info->mTimeSigDen, &info->mCycleStartPpq, &info->mCycleEndPpq, &info->mTransportRunning,
                    &info->mLoopEnabled);
}

void IFxRTAS::ResizeGraphics(int width, int height)
{
  if (mProcess) mProcess->ResizeGraphics(width, height);
}

bool IFxRTAS::SendMidiMsg(IMidiMsg*) { return false; }

void IFxRTAS::DirtyPTCompareState()
{
  // Reaches IFxProcess::DirtyState, which calls AddChange.
  if (mProcess) mProcess->DirtyState();
}
