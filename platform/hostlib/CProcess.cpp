/*
 * Implements a plug-in instance's controls, touch counting, chunk and view defaults, and real-time
 * block rendering. Controls are indexed from 1, and each has its own touch counter at the same
 * position. A value set by the plug-in is either stored at once or sent to the host as a
 * touch/value/release sequence of tokens built from the instance's token target and the control's
 * ID. The host's later UpdateControlValue stores it and tells the algorithm. CEffectProcessRTAS
 * tracks bypass from the master-bypass control and splits each block into quantum-sized calls to
 * RenderAudio.
 */
#include "CProcess.h"

#include "CProcessGroup.h"
#include "FicHost.h"

#include <algorithm>
#include <cstring>

namespace {
// Shared by every process, so each instance gets a distinct token target, starting at 1.
std::atomic<uint32_t> gNextTokenTarget{1};
}  // namespace

// ---- CProcess ----

CProcess::CProcess() : mTokenTarget(gNextTokenTarget.fetch_add(1)) {}

CProcess::~CProcess() = default;

void CProcess::AddControl(CPluginControl* control)
{
  // The null check comes before either vector grows, so mControls and mTouchCounts keep equal
  // lengths.
  if (!control) throw FicError{ZqBadArgErr};
  mControls.emplace_back(control);
  // Each counter is heap-allocated because std::atomic cannot be moved, so a vector of atomics
  // could not reallocate.
  mTouchCounts.emplace_back(new std::atomic<int32_t>(0));
}

CPluginControl* CProcess::GetControl(int32_t index) const
{
  if (!IsValidControlIndex(index)) throw FicError{ZqBadIndexErr};
  // Converts the 1-based host index to a vector position.
  return mControls[static_cast<size_t>(index - 1)].get();
}

int32_t CProcess::SetControlValue(int32_t index, int32_t value)
{
  GetControl(index);  // an index the host does not know is an error, on both routes
  if (!FicHasTokenService()) {
    // UpdateControlValue stores the value, tells the algorithm and counts a change.
    UpdateControlValue(index, value);
    // The host's graphic of the control follows the stored value; nothing to draw here.
    return ZqNoErr;
  }
  // The touch/release bracket posts its tokens only on the outermost touch. If the editor already
  // holds the control, only the value token is sent.
  TouchControl(index);
  const int32_t result = PostControlToken(FourCC("CAVL"), index, value);
  ReleaseControl(index);
  return result;
}

int32_t CProcess::GetControlValue(int32_t index, int32_t* value)
{
  if (!value) return ZqBadArgErr;
  *value = IsValidControlIndex(index) ? GetControl(index)->GetValue() : 0;
  return ZqNoErr;
}

int32_t CProcess::GetControlDefaultValue(int32_t index, int32_t* value)
{
  if (!value) return ZqBadArgErr;
  *value = IsValidControlIndex(index) ? GetControl(index)->GetDefaultValue() : 0;
  return ZqNoErr;
}

void CProcess::UpdateControlValue(int32_t index, int32_t value)
{
  GetControl(index)->SetValue(value);
  // The algorithm is told after the store, so it reads the new value.
  UpdateControlValueInAlgorithm(index);
  AddChange();
}

int32_t CProcess::PostControlToken(uint32_t what, int32_t index, int32_t value)
{
  // The token names the control by its ID, not its index.
  const SFicToken t =
      FicMakeToken(mTokenTarget, what, static_cast<int32_t>(GetControl(index)->GetID()), value);
  return FicSDSDispatchToken(&t);
}

int32_t CProcess::TouchControl(int32_t index)
{
  if (!IsValidControlIndex(index)) return ZqBadIndexErr;
  // The host hears only of the outermost touch of nested gestures.
  if (mTouchCounts[static_cast<size_t>(index - 1)]->fetch_add(1) == 0 && FicHasTokenService())
    PostControlToken(FourCC("TUCH"), index, 0);
  return ZqNoErr;
}

int32_t CProcess::ReleaseControl(int32_t index)
{
  if (!IsValidControlIndex(index)) return ZqBadIndexErr;
  std::atomic<int32_t>& count = *mTouchCounts[static_cast<size_t>(index - 1)];
  int32_t n = count.load();
  // A release without a touch is ignored rather than counted below zero.
  while (n > 0 && !count.compare_exchange_weak(n, n - 1)) {}
  // Only the release that brings the count to zero posts. A release at zero leaves n at 0 and
  // posts nothing.
  if (n == 1 && FicHasTokenService()) PostControlToken(FourCC("RLSE"), index, 0);
  return ZqNoErr;
}

int32_t CProcess::GetTouchCount(int32_t index) const
{
  return IsValidControlIndex(index) ? mTouchCounts[static_cast<size_t>(index - 1)]->load() : 0;
}

int32_t CProcess::IsControlAutomatable(int32_t index, short* automatable)
{
  if (!automatable) return ZqBadArgErr;
  *automatable = IsValidControlIndex(index) && GetControl(index)->IsAutomatable() ? 1 : 0;
  return ZqNoErr;
}

int32_t CProcess::GetNumChunks(int32_t* count)
{
  // By default there are no chunks, so every chunk ID below is out of range.
  if (count) *count = 0;
  return ZqNoErr;
}

int32_t CProcess::GetIndexedChunkID(int32_t, uint32_t*) { return ZqChunkRangeErr; }
int32_t CProcess::GetChunkSize(uint32_t, int32_t*) { return ZqChunkRangeErr; }
int32_t CProcess::GetChunk(uint32_t, SFicPlugInChunk*) { return ZqChunkRangeErr; }
int32_t CProcess::SetChunk(uint32_t, const SFicPlugInChunk*, int32_t) { return ZqChunkRangeErr; }
int32_t CProcess::CompareActiveChunk(const SFicPlugInChunk*, unsigned char*, int32_t)
{
  return ZqChunkRangeErr;
}

void CProcess::SetViewPort(GrafPtr port)
{
  mPort = port;
  // The root view is enabled only while the host provides a port; the check covers a view that was
  // never created.
  if (mRootView) mRootView->SetEnable(port != nullptr);
}

int32_t CProcess::SetControlHighliteInfo(int32_t, short, short) { return ZqNoErr; }

int32_t CProcess::ChooseControl(Point, int32_t* controlIndex)
{
  if (controlIndex) *controlIndex = 0;
  return ZqNoErr;
}

int32_t CProcess::GetDelaySamplesLong(int32_t* delay)
{
  if (delay) *delay = 0;
  return ZqNoErr;
}

void CProcess::Initialize()
{
  // The default CreateCPlugInView returns null, which leaves no root view.
  mRootView.reset(CreateCPlugInView());
  mInitialized = true;
}

// ---- CEffectProcess ----

void CEffectProcess::Initialize()
{
  // EffectInit runs first, so the plug-in's controls exist before the root view is built.
  EffectInit();
  CProcess::Initialize();
}

void CEffectProcess::SetEffectType(const CEffectType* type)
{
  mType = type;
  if (type) SetNumChannels(type->GetNumInputs(), type->GetNumOutputs());
}

void CEffectProcess::SetNumChannels(int32_t inputs, int32_t outputs)
{
  // Inputs stop one short of kMaxChannels, leaving room for the side-chain channel that
  // RenderBlock adds to the input count.
  mNumInputs = std::clamp<int32_t>(inputs, 0, CEffectProcessRTAS::kMaxChannels - 1);
  mNumOutputs = std::clamp<int32_t>(outputs, 0, CEffectProcessRTAS::kMaxChannels);
}

// ---- CEffectProcessRTAS ----

CEffectProcessRTAS::CEffectProcessRTAS()
{
  // Asks for the quantum only when the host supports the query; a missing or non-positive answer
  // gives 32.
  const int32_t q = FicGestalt(kFicGestaltMaxQuantum) ? FicGetMaximumRTASQuantum() : 0;
  mQuantum = q > 0 ? q : 32;
}

void CEffectProcessRTAS::UpdateControlValue(int32_t index, int32_t value)
{
  // With the default master index of 0, this never matches, because valid indices start at 1. Any
  // positive value counts as bypassed.
  if (index == GetMasterBypassControlIndex() && IsValidControlIndex(index))
    mBypassed.store(value > 0, std::memory_order_relaxed);
  CProcess::UpdateControlValue(index, value);
}

int32_t CEffectProcessRTAS::GetMaximumRTASQuantum() const { return mQuantum; }

int32_t CEffectProcessRTAS::RenderBlock(const float* const* inputs, float* const* outputs, int32_t nFrames)
{
  // A zero-frame block is accepted even with null buffers, since the loop does not run.
  if (nFrames < 0 || (nFrames > 0 && (!inputs || !outputs))) return ZqBadArgErr;
  const int32_t nIn = GetNumInputs() + (IsSidechainConnected() ? 1 : 0);
  const int32_t nOut = GetNumOutputs();
  float* in[kMaxChannels];
  float* out[kMaxChannels];
  try {
    for (int32_t done = 0; done < nFrames;) {
      // For 100 frames at quantum 32, RenderAudio gets 32, 32, 32 and 4 frames.
      const int32_t n = std::min(nFrames - done, mQuantum);
      // The plug-in's callback takes non-const pointers; it only reads the inputs.
      for (int32_t c = 0; c < nIn; ++c) in[c] = const_cast<float*>(inputs[c]) + done;
      for (int32_t c = 0; c < nOut; ++c) out[c] = outputs[c] + done;
      RenderAudio(in, out, n);
      done += n;
    }
  } catch (...) {
    // An exception must not leave the real-time thread, so it becomes an error code.
    return ZqInternalErr;
  }
  return ZqNoErr;
}
