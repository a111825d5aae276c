/*
 * Adapts one plug-in instance to the host library's effect-process calls. EffectInit adds the
 * master bypass and then one host control per parameter of the owned IFxRTAS, and after that hands
 * the effect its I/O and sample rate. Control changes flow back through
 * UpdateControlValueInAlgorithm to IFxRTAS::SetParameter. The view calls share the lazily made
 * editor interface in mCustomUI, its rectangle and the window offsets, so GetViewRect,
 * CreateCPlugInView and SetCocoaView each create it when needed. The chunk calls serialize the
 * whole effect state into one chunk named by mChunkID.
 */
#include "IFxProcess.h"

#include "EditorInterface.h"
#include "FicHost.h"
#include "FourCC.h"
#include "FxAssert.h"
#include "IFxCustomUI.h"
#include "IFxDigiView.h"
#include "IFxRTAS.h"
#include "CProcessGroup.h"
#include "IGraphics.h"
#include "QuickDraw.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kParamControlBaseID = FourCC(" ld ");
constexpr int kTempGranularity = 4096;

const unsigned char* ChunkBody(const SFicPlugInChunk* chunk)
{
  return reinterpret_cast<const unsigned char*>(chunk) + kFicChunkHeaderSize;
}

}  // namespace

IFxProcess::IFxProcess(uint32_t chunkID, IFxRTAS* plug) : mPlug(plug), mChunkID(chunkID) {}

// Deletes the editor interface before the effect, and leaves mView alone because the library owns
// it.
IFxProcess::~IFxProcess()
{
  if (mCustomUI) {
    delete mCustomUI;
    mCustomUI = nullptr;
  }
  mView = nullptr;
  DirectMidi_FreeClient(mMidiClient);
  if (mPlug) {
    delete mPlug;
    mPlug = nullptr;
  }
}

// ---- Host controls ----

void IFxProcess::EffectInit()
{
  if (!mPlug) return;

  // The bypass control is added before any parameter control, so the parameter controls follow it
  // in index order.
  AddControl(new CPluginControl_OnOff(FourCC("bypa"), "Master Bypass\nMastrByp\nMByp\nByp", false, true));
  DefineMasterBypassControlIndex(ZqMasterBypassControl);

  const int n = mPlug->GetNParams();
  for (int i = 0; i < n; ++i) {
    const IParam* p = mPlug->GetParamAtIdx(i);
    // Control IDs are the base FourCC plus the parameter index, so parameter 3 gets
    // kParamControlBaseID + 3.
    const uint32_t id = kParamControlBaseID + static_cast<uint32_t>(i);
    const char* name = p->GetNameForHost();
    const bool automatable = p->Automatable();
    switch (p->Kind()) {
      case ParamKindDouble:
        AddControl(new CPluginControl_Linear(id, name, p->Min(), p->Max(), p->Step(), p->Default(),
                                             automatable, kFicPrefixUnity, kFicPrefixExa));
        break;
      case ParamKindInt:
        AddControl(new CPluginControl_Discrete(id, name, TruncateToInt32(p->Min()), TruncateToInt32(p->Max()),
                                               TruncateToInt32(p->Default()), automatable));
        break;
      case ParamKindList:
      case ParamKindEnum: {
        std::vector<std::string> texts;
        // List and enum controls take their choice texts in display-text index order, and the
        // assertion expects at least one text.
        for (int t = 0; t < p->GetNDisplayTexts(); ++t) texts.emplace_back(p->GetDisplayTextAtIdx(t));
        FX_ASSERT(texts.size(), "framework/rtas/IFxProcess", 91, "displayTexts.size()");
        AddControl(new CPluginControl_List(id, name, texts, TruncateToInt32(p->Default()), automatable));
        break;
      }
      default:
        break;
    }
  }

  // Effect setup comes after the controls and uses the library's current channel counts and sample
  // rate, so Reset runs with those settings in place.
  mPlug->SetIO(GetNumInputs(), GetNumOutputs());
  mPlug->SetSampleRate(static_cast<double>(GetSampleRate()));
  mPlug->Reset();
}

void IFxProcess::UpdateControlValueInAlgorithm(int32_t index)
{
  // The bypass control stays with the library; only parameter controls reach the effect, which
  // maps the control index back to a parameter.
  if (IsValidControlIndex(index) && index != GetMasterBypassControlIndex() && mPlug)
    mPlug->SetParameter(index);
}

int32_t IFxProcess::SetControlValue(int32_t index, int32_t value)
{
  // The control holds the new value at once, also while a token is on its way.
  if (IsValidControlIndex(index)) GetControl(index)->SetValue(value);
  return CProcess::SetControlValue(index, value);
}

int32_t IFxProcess::GetControlValue(int32_t index, int32_t* value)
{
  return CProcess::GetControlValue(index, value);
}

int32_t IFxProcess::GetControlDefaultValue(int32_t index, int32_t* value)
{
  return CProcess::GetControlDefaultValue(index, value);
}

int32_t IFxProcess::ProcessTouchControl(int32_t index) { return TouchControl(index); }

int32_t IFxProcess::ProcessReleaseControl(int32_t index) { return ReleaseControl(index); }

void IFxProcess::ProcessDoIdle()
{
  DoIdle(nullptr);
  if (gProcessGroup) gProcessGroup->YieldCriticalSection();
}

void IFxProcess::SetEditor(void* editor) { mCustomUI = static_cast<EditorInterface*>(editor); }

void* IFxProcess::ProcessGetModuleHandle() { return mModuleHandle; }

short IFxProcess::ProcessUseResourceFile() { return CProcessGroup::UseResourceFile(); }

void IFxProcess::ProcessRestoreResourceFile(short previous) { CProcessGroup::RestoreResourceFile(previous); }

IFxRTAS* IFxProcess::GetPlug() { return mPlug; }

IGraphics* IFxProcess::GetGraphics() { return mPlug ? mPlug->GetGraphics() : nullptr; }

void IFxProcess::DirtyState() { AddChange(); }

// Repacks the library's version word, with the major number in bits 8-15 and the minor in bits
// 0-7. For 0x0701, major 7 and minor 1 give (70 << 12) | (1 << 4) = 286736.
int IFxProcess::GetHostVersion()
{
  const int32_t v = FicGetVersion();
  const int major = (v >> 8) & 0xFF;
  const int minor = v & 0xFF;
  return ((major * 10) << 12) | (minor << 4);
}

void IFxProcess::ConnectSidechain()
{
  CEffectProcess::ConnectSidechain();
  if (mPlug) mPlug->SetSideChainConnected(true);
}

void IFxProcess::DisconnectSidechain()
{
  CEffectProcess::DisconnectSidechain();
  if (mPlug) mPlug->SetSideChainConnected(false);
}

// ---- Views ----

void IFxProcess::GetViewRect(Rect* viewRect)
{
  if (!mPlug) return;
  // The editor interface is made on first use, so a size question alone creates it. Without a
  // plug-in, viewRect is left untouched.
  if (!mCustomUI) mCustomUI = CreateIFxCustomUI(this);
  mCustomUI->GetRect(&mViewRect.left, &mViewRect.top, &mViewRect.right, &mViewRect.bottom);
  if (viewRect) *viewRect = mViewRect;
}

CPlugInView* IFxProcess::CreateCPlugInView()
{
  if (!mPlug) return nullptr;
  // A failure undoes only what this call made: an editor interface that
  // existed before is still the one an earlier view points to.
  EditorInterface* madeUI = nullptr;
  CNoResourceView* root = nullptr;
  try {
    if (!mCustomUI) {
      mCustomUI = madeUI = CreateIFxCustomUI(this);
      mCustomUI->GetRect(&mViewRect.left, &mViewRect.top, &mViewRect.right, &mViewRect.bottom);
    }
    root = new CNoResourceView();
    root->SetSize(mViewRect.right, mViewRect.bottom);
    // Asks for the view kind that IFxGroup::Initialize registered, placed at the origin and sized
    // to the editor rectangle.
    CPlugInView* sub = root->AddView2("!IFxDigiView[('NoID')]", 0, 0, mViewRect.right, mViewRect.bottom, 0);
    mView = sub;
    // Only an IFxDigiView gets the editor interface; any other view is still kept in mView, but
    // without it.
    if (auto* digi = dynamic_cast<IFxDigiView*>(sub)) digi->SetCustomUI(mCustomUI);
    return root;
  } catch (...) {
    if (madeUI) {
      delete madeUI;
      mCustomUI = nullptr;
    }
    delete root;
    mView = nullptr;
    return nullptr;
  }
}

void IFxProcess::SetViewPort(GrafPtr port)
{
  mPort = port;
  CProcess::SetViewPort(port);
  if (port) {
    if (!mCustomUI) return;
    WindowRef window = GetWindowFromPort(port);
    Rect bounds;
    GetPortBounds(port, &bounds);
    // The first port that shows where the view sits fixes the offsets.
    if (bounds.left <= 0 && bounds.top <= 0 && mLeftOffset == 0 && mTopOffset == 0) {
      mLeftOffset = static_cast<short>(-bounds.left);
      mTopOffset = static_cast<short>(-bounds.top);
    }
    mCustomUI->Open(window, mLeftOffset, mTopOffset);
    return;
  }
  // A null port closes the editor and disables the library's view, which stays owned by the
  // library.
  if (mCustomUI) mCustomUI->Close();
  if (mView) mView->SetEnable(false);
}

int32_t IFxProcess::SetCocoaView(void* parentView)
{
  if (!parentView) {
    // A null parent means the view is going away, so the editor closes and the call still
    // succeeds.
    if (mCustomUI) mCustomUI->Close();
    return ZqNoErr;
  }
  // The bridge is made as a size question makes it (none without a plug).
  if (!mCustomUI) GetViewRect(nullptr);
  if (mCustomUI) mCustomUI->OpenView(parentView);
  return ZqNoErr;
}

int32_t IFxProcess::DoTokenIdle() { return CProcess::DoTokenIdle(); }

int32_t IFxProcess::SetControlHighliteInfo(int32_t, short, short) { return ZqNoErr; }

int32_t IFxProcess::ChooseControl(Point, int32_t* controlIndex)
{
  IGraphics* editor = GetGraphics();
  const int i = editor ? editor->GetLastClickedParamForPTAutomation() : -1;
  // A clicked parameter i is reported as control i + 2, so parameter 0 is control 2; with no
  // editor or no click the answer is 0.
  if (controlIndex) *controlIndex = i >= 0 ? i + 2 : 0;
  return ZqNoErr;
}

void IFxProcess::ResizeGraphics(int, int)
{
  if (mCustomUI) mCustomUI->Close();
  if (mPlug) mPlug->OnWindowResize();
  // The resize token goes to this process's token target, with both extra arguments set to 0.
  const SFicToken token = FicMakeToken(GetTokenTarget(), FourCC("WNRS"), 0, 0);
  FicSDSDispatchToken(&token);
}

// ---- State chunk ----

int32_t IFxProcess::GetNumChunks(int32_t* count)
{
  if (count) *count = 1;
  return ZqNoErr;
}

int32_t IFxProcess::GetIndexedChunkID(int32_t index, uint32_t* chunkID)
{
  // Chunk indices start at 1 here, so index 0 or 2 returns ZqChunkRangeErr.
  if (index != 1 || !chunkID) return ZqChunkRangeErr;
  *chunkID = mChunkID;
  return ZqNoErr;
}

int32_t IFxProcess::GetChunkSize(uint32_t chunkID, int32_t* size)
{
  if (chunkID != mChunkID || !size || !mPlug) return ZqChunkRangeErr;
  // The size is found by serializing the full state. GetChunk serializes again, so the two results
  // agree only while the state does not change between the calls.
  ByteChunk state(kTempGranularity);
  if (!mPlug->SerializeState(&state)) return ZqChunkRangeErr;
  *size = state.GetSize() + kFicChunkHeaderSize;
  return ZqNoErr;
}

int32_t IFxProcess::GetChunk(uint32_t chunkID, SFicPlugInChunk* chunk)
{
  if (chunkID != mChunkID || !chunk || !mPlug) return ZqChunkRangeErr;
  ByteChunk state(kTempGranularity);
  if (!mPlug->SerializeState(&state)) return ZqChunkRangeErr;
  // Only fSize and the body are written. fSize counts the header, so a 40-byte state yields
  // kFicChunkHeaderSize + 40.
  chunk->fSize = state.GetSize() + kFicChunkHeaderSize;
  if (state.GetSize() > 0)
    std::memcpy(reinterpret_cast<unsigned char*>(chunk) + kFicChunkHeaderSize, state.GetData(),
                static_cast<size_t>(state.GetSize()));
  return ZqNoErr;
}

int32_t IFxProcess::SetChunk(uint32_t chunkID, const SFicPlugInChunk* chunk, int32_t available)
{
  if (chunkID != mChunkID || !chunk || !mPlug) return ZqChunkRangeErr;
  // The size field comes from outside: the body must lie inside what the host gave.
  if (available < kFicChunkHeaderSize) return ZqChunkRangeErr;
  const int32_t size = chunk->fSize;
  if (size < kFicChunkHeaderSize || size > available) return ZqChunkRangeErr;

  ByteChunk state(kTempGranularity);
  const int32_t bodySize = size - kFicChunkHeaderSize;
  // A chunk whose fSize equals the header size gives an empty state: the copy is skipped and the
  // empty state still goes to UnserializeState.
  state.SetSize(bodySize);
  if (bodySize > 0) std::memcpy(state.GetData(), ChunkBody(chunk), static_cast<size_t>(bodySize));
  mPlug->UnserializeState(&state, 0);

  // Each value goes to its host control as an editor change does, and only to
  // controls that exist: before EffectInit the parameters alone change.
  for (int i = 0; i < mPlug->GetNParams(); ++i) mPlug->IFxRTAS::InformHostOfParamChange(i, 0.0);
  AddChange();
  return ZqNoErr;
}

int32_t IFxProcess::CompareActiveChunk(const SFicPlugInChunk* chunk, unsigned char* isEqual,
                                       int32_t available)
{
  if (!chunk || !isEqual || !mPlug || available < kFicChunkHeaderSize) return ZqChunkRangeErr;
  // Unlike SetChunk, this takes the ID from the chunk header rather than from an argument.
  if (chunk->fChunkID != mChunkID) return ZqChunkRangeErr;
  const int32_t size = chunk->fSize;
  if (size < kFicChunkHeaderSize || size > available) return ZqChunkRangeErr;
  *isEqual = mPlug->CompareState(ChunkBody(chunk), 0, size - kFicChunkHeaderSize) ? 1 : 0;
  return ZqNoErr;
}
