/*
 * Gives the binding's tests a plug-in with known parameters that counts resets and parameter
 * changes, and fakes the host's services. ScopedHost fills one global state and installs callbacks
 * that read its quantum and version and append dispatched tokens to it. Tests read the tokens back
 * through Tokens().
 */
#include "RtasTestPlug.h"

#include <cstring>

RtasTestPlug::RtasTestPlug(int nParams)
  : IFxRTAS(IFxInstanceInfo(), nParams, "1-1 2-2", 0, "Test", "", "Maker", 0x10000,
            static_cast<int>(FourCC("ZQKV")), static_cast<int>(FourCC("VLMR")), 0, false, false, false, 0)
{
}

RtasTestPlug::~RtasTestPlug()
{
  // The log is written only when a test has set it.
  if (mDestructionLog) mDestructionLog->push_back("plug");
}

RtasTestPlug* RtasTestPlug::Mixed()
{
  auto* p = new RtasTestPlug(3);
  p->GetParamAtIdx(0)->InitDouble("Gain", 1.0, 0.0, 2.0, 0.01);
  IParam* steps = p->GetParamAtIdx(1);
  steps->InitDouble("Steps", 3.0, 0.0, 7.0, 1.0);
  steps->SetKind(ParamKindInt);
  IParam* mode = p->GetParamAtIdx(2);
  mode->InitDouble("Mode", 1.0, 0.0, 2.0, 1.0);
  mode->SetKind(ParamKindEnum);
  mode->SetDisplayText(0, "Clean");
  mode->SetDisplayText(1, "Crunch");
  mode->SetDisplayText(2, "Lead");
  return p;
}

RtasTestPlug* RtasTestPlug::Doubles(int n)
{
  auto* p = new RtasTestPlug(n);
  for (int i = 0; i < n; ++i) {
    const std::string name = "P" + std::to_string(i);
    p->GetParamAtIdx(i)->InitDouble(name.c_str(), 5.0, 0.0, 10.0, 0.01);
  }
  return p;
}

void RtasTestPlug::Reset()
{
  IFxRTAS::Reset();
  ++mResets;
  // Read after the base reset, so it is the rate in force when the reset ran.
  mRateAtReset = GetSampleRate();
}

void RtasTestPlug::OnParamChange(int paramIdx)
{
  IFxRTAS::OnParamChange(paramIdx);
  mParamChanges.push_back(paramIdx);
}

void RtasTestPlug::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames)
{
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < nFrames; ++i) outputs[c][i] = 2.0 * inputs[c][i];
}

namespace {
struct HostState {
  int32_t quantum = 0;
  int32_t version = 0;
  std::vector<SFicToken> tokens;
};
HostState gState;

int32_t Gestalt(void*, uint32_t selector)
{
  // Answers 1 only for the maximum-quantum selector with a nonzero quantum; with quantum 0 every
  // selector gives 0.
  return selector == kFicGestaltMaxQuantum && gState.quantum ? 1 : 0;
}
int32_t Quantum(void*) { return gState.quantum; }
int32_t Version(void*) { return gState.version; }
int32_t Dispatch(void*, const void* token, int32_t)
{
  SFicToken t;
  // Copies the token so tests can inspect it after the host call returns.
  std::memcpy(&t, token, sizeof t);
  gState.tokens.push_back(t);
  return 0;
}
}  // namespace

ScopedHost::ScopedHost(int32_t quantum, int32_t version, bool tokenService)
{
  // Starts from empty tokens so an earlier test's dispatches do not carry over.
  gState = HostState{quantum, version, {}};
  ZqHostServices s{};
  s.Gestalt = Gestalt;
  s.GetMaximumRTASQuantum = Quantum;
  s.GetVersion = Version;
  // Without the token service the slot stays null.
  s.DispatchToken = tokenService ? Dispatch : nullptr;
  FicSetHostServices(&s);
}

ScopedHost::~ScopedHost() { FicSetHostServices(nullptr); }

std::vector<SFicToken>& ScopedHost::Tokens() { return gState.tokens; }
