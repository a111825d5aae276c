// The library's entry point and routine table: what the host reaches after
// loading the module. Every routine but RenderAudio runs inside the plug-in
// group's critical section and turns any exception into a result code.
#include "CProcess.h"
#include "CProcessGroup.h"
#include "FicHost.h"
#include "ZqHostLibAPI.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

// The handle the host holds. mProcess is owned and deleted with the handle; mRealTime is the same
// object already cast, so RenderAudio needs no dynamic_cast; mType feeds chunk headers and the
// side-chain check.
struct ZqInstance {
  CEffectProcess* mProcess;
  CEffectProcessRTAS* mRealTime;
  const CEffectType* mType;
};

namespace {

// Every live handle. Routines look a handle up here before using it, so a deleted or foreign
// pointer gets ZqBadArgErr instead of being dereferenced; the set is read and changed only under
// the group's guard.
std::set<ZqInstance*> gInstances;

// Null when there is no group or the group is not a CEffectGroup.
CEffectGroup* Group() { return dynamic_cast<CEffectGroup*>(gProcessGroup); }

// Runs body inside the group's critical section; exceptions become codes.
template <class F>
int32_t Routine(F&& body)
{
  // Without a group there is no critical section to enter, so nothing runs.
  if (!gProcessGroup) return ZqNotInitializedErr;
  // The guard spans the body and both catches and is released when the routine returns.
  CProcessGroupInterface::Guard guard(gProcessGroup);
  try {
    return body();
  } catch (const FicError& e) {
    // A FicError carries its own code; any other exception becomes ZqInternalErr.
    return e.mCode;
  } catch (...) {
    return ZqInternalErr;
  }
}

template <class F>
int32_t InstanceRoutine(ZqInstance* instance, F&& body)
{
  return Routine([&]() -> int32_t {
    // The lookup runs inside the guard, so a handle deleted on another thread is already gone from
    // the set here.
    if (!instance || !gInstances.count(instance)) return ZqBadArgErr;
    return body(*instance->mProcess);
  });
}

// snprintf truncates and terminates: a 64-byte field keeps at most 63 characters; a null source
// gives an empty string.
void CopyText(char* dst, size_t size, const char* src) { std::snprintf(dst, size, "%s", src ? src : ""); }

void CopyGestalts(const std::vector<int32_t>& from, int32_t* count, int32_t* to, size_t capacity)
{
  // Copies at most capacity entries: 10 gestalts into 8 slots give count 8.
  size_t n = from.size() < capacity ? from.size() : capacity;
  for (size_t i = 0; i < n; ++i) to[i] = from[i];
  *count = static_cast<int32_t>(n);
}

// The host's bytes, copied into storage of exactly that size, aligned for the
// chunk record (new[] gives at least 16-byte alignment here).
struct AlignedChunk {
  std::unique_ptr<unsigned char[]> mBytes;
  // At least one byte is allocated, and the () zero-fills the storage, so header fields nobody
  // writes read as 0.
  explicit AlignedChunk(size_t bytes) : mBytes(new unsigned char[bytes ? bytes : 1]()) {}
  SFicPlugInChunk* Get() { return reinterpret_cast<SFicPlugInChunk*>(mBytes.get()); }
};

// The library's own check of a chunk from the host: a whole header, this
// group's manufacturer and this instance's plug-in ID.
int32_t CheckChunkHeader(const SFicPlugInChunk* chunk, const ZqInstance& instance)
{
  // Only manufacturer and product are compared; type ID, version and chunk ID in the header are
  // not checked here.
  if (chunk->fManufacturerID != Group()->GetManufacturerID()) return ZqChunkRangeErr;
  if (!instance.mType || chunk->fProductID != instance.mType->GetPlugInID()) return ZqChunkRangeErr;
  return ZqNoErr;
}

// ---- Routines ----

int32_t GetPlugInInfo(ZqPlugInInfo* info)
{
  return Routine([&]() -> int32_t {
    if (!info) return ZqBadArgErr;
    CEffectGroup* g = Group();
    if (!g) return ZqNotInitializedErr;
    // Zeroing first leaves unused gestalt slots and text tails at 0.
    std::memset(info, 0, sizeof *info);
    CopyText(info->manufacturerNames, sizeof info->manufacturerNames, g->GetManufacturerNames());
    info->manufacturerID = g->GetManufacturerID();
    CopyText(info->plugInNames, sizeof info->plugInNames, g->GetPlugInNames());
    info->version = g->GetVersion();
    info->numEffectTypes = g->GetNumEffectTypes();
    // Capacity 8 matches the gestalts array of ZqPlugInInfo.
    CopyGestalts(g->GetGestalts(), &info->numGestalts, info->gestalts, 8);
    return ZqNoErr;
  });
}

int32_t GetEffectTypeInfo(int32_t typeIndex, ZqEffectTypeInfo* info)
{
  return Routine([&]() -> int32_t {
    if (!info) return ZqBadArgErr;
    CEffectGroup* g = Group();
    // The index range is the group's: an out-of-range typeIndex yields null and so ZqBadIndexErr.
    const CEffectType* t = g ? g->GetEffectType(typeIndex) : nullptr;
    if (!t) return ZqBadIndexErr;
    std::memset(info, 0, sizeof *info);
    info->typeID = t->GetTypeID();
    info->plugInID = t->GetPlugInID();
    info->category = t->GetCategory();
    CopyText(info->typeNames, sizeof info->typeNames, t->GetTypeNames());
    info->sampleRateSupport = t->GetSampleRateSupport();
    info->inputStem = t->GetInputStem();
    info->outputStem = t->GetOutputStem();
    info->sideChainStem = t->GetSideChainStem();
    info->numInputs = t->GetNumInputs();
    info->numOutputs = t->GetNumOutputs();
    CopyGestalts(t->GetGestalts(), &info->numGestalts, info->gestalts, 8);
    return ZqNoErr;
  });
}

int32_t NewInstance(int32_t typeIndex, int32_t sampleRate, ZqInstance** instance)
{
  return Routine([&]() -> int32_t {
    // Checked before the type lookup, so a bad rate reports ZqBadArgErr even with a bad index.
    if (!instance || sampleRate <= 0) return ZqBadArgErr;
    CEffectGroup* g = Group();
    const CEffectType* t = g ? g->GetEffectType(typeIndex) : nullptr;
    if (!t) return ZqBadIndexErr;
    CEffectProcess* process = t->CreateProcess();
    // RenderAudio needs the real-time interface; a process without it is deleted and refused.
    auto* realTime = dynamic_cast<CEffectProcessRTAS*>(process);
    if (!realTime) {
      delete process;
      return ZqInternalErr;
    }
    // If any setup step throws, the process is freed and the exception rethrown for Routine to
    // turn into a code; no handle is made.
    try {
      process->SetEffectType(t);
      process->SetSampleRate(sampleRate);
      process->Initialize();
    } catch (...) {
      delete process;
      throw;
    }
    auto* inst = new ZqInstance{process, realTime, t};
    // Registered only after Initialize succeeded, so gInstances holds only ready instances.
    gInstances.insert(inst);
    *instance = inst;
    return ZqNoErr;
  });
}

int32_t DeleteInstance(ZqInstance* instance)
{
  return Routine([&]() -> int32_t {
    // erase returns 0 for an unknown handle, so a second delete of the same handle returns
    // ZqBadArgErr rather than freeing twice.
    if (!instance || !gInstances.erase(instance)) return ZqBadArgErr;
    delete instance->mProcess;
    delete instance;
    return ZqNoErr;
  });
}

int32_t SetSampleRate(ZqInstance* instance, int32_t sampleRate)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    // Checked inside the instance routine, so an unknown handle reports ZqBadArgErr before the
    // rate is looked at.
    if (sampleRate <= 0) return ZqBadArgErr;
    p.SetSampleRate(sampleRate);
    return ZqNoErr;
  });
}

int32_t GetNumControls(ZqInstance* instance, int32_t* count)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    if (!count) return ZqBadArgErr;
    *count = p.GetNumControls();
    return ZqNoErr;
  });
}

int32_t GetControlInfo(ZqInstance* instance, int32_t index, ZqControlInfo* info)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    if (!info) return ZqBadArgErr;
    const CPluginControl* c = p.GetControl(index);
    std::memset(info, 0, sizeof *info);
    info->id = c->GetID();
    CopyText(info->names, sizeof info->names, c->GetNames());
    info->kind = c->GetKind();
    // Continuous and discrete controls report their range; any other kind keeps min and max at 0
    // from the memset.
    if (auto* lin = dynamic_cast<const CPluginControl_Continuous*>(c)) {
      info->min = lin->GetMin();
      info->max = lin->GetMax();
    } else if (auto* disc = dynamic_cast<const CPluginControl_Discrete*>(c)) {
      info->min = disc->GetMin();
      info->max = disc->GetMax();
    }
    info->defaultValue = c->GetDefaultValue();
    info->value = c->GetValue();
    info->numSteps = c->GetNumSteps();
    // The result of IsControlAutomatable is not used here; automatable stays 0 unless the process
    // sets it.
    short automatable = 0;
    p.IsControlAutomatable(index, &automatable);
    info->automatable = automatable;
    return ZqNoErr;
  });
}

int32_t GetControlValue(ZqInstance* instance, int32_t index, int32_t* value)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) { return p.GetControlValue(index, value); });
}

int32_t GetControlDefaultValue(ZqInstance* instance, int32_t index, int32_t* value)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) { return p.GetControlDefaultValue(index, value); });
}

int32_t UpdateControlValue(ZqInstance* instance, int32_t index, int32_t value)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    // The index is checked here; UpdateControlValue's own result is not used.
    if (!p.IsValidControlIndex(index)) return ZqBadIndexErr;
    p.UpdateControlValue(index, value);
    return ZqNoErr;
  });
}

int32_t TouchControl(ZqInstance* instance, int32_t index)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) { return p.TouchControl(index); });
}

int32_t ReleaseControl(ZqInstance* instance, int32_t index)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) { return p.ReleaseControl(index); });
}

int32_t IsControlAutomatable(ZqInstance* instance, int32_t index, int16_t* automatable)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    if (!automatable) return ZqBadArgErr;
    short a = 0;
    // The flag is written back even when r is an error: whatever the process left, or 0.
    const int32_t r = p.IsControlAutomatable(index, &a);
    *automatable = a;
    return r;
  });
}

int32_t ContinuousToControl(ZqInstance* instance, int32_t index, double plain, int32_t* value)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    if (!value) return ZqBadArgErr;
    const CPluginControl* c = p.GetControl(index);
    if (auto* lin = dynamic_cast<const CPluginControl_Continuous*>(c)) {
      *value = lin->ConvertContinuousToControl(plain);
    } else if (auto* disc = dynamic_cast<const CPluginControl_Discrete*>(c)) {
      const double lo = disc->GetMin(), hi = disc->GetMax();
      // NaN maps to the minimum; other values are clamped to the range and rounded, halves away
      // from zero. With min 0 and max 4: 2.6 gives 3, 2.5 gives 3, 7 gives 4, -1 gives 0.
      const double n = std::isnan(plain) ? lo : std::round(plain < lo ? lo : (plain > hi ? hi : plain));
      *value = disc->ConvertDiscreteToControl(static_cast<int32_t>(n));
    } else {
      // A control of neither kind, or no control (dynamic_cast of null gives null), is reported as
      // a bad index.
      return ZqBadIndexErr;
    }
    return ZqNoErr;
  });
}

int32_t ControlToContinuous(ZqInstance* instance, int32_t index, int32_t value, double* plain)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    if (!plain) return ZqBadArgErr;
    const CPluginControl* c = p.GetControl(index);
    // The same two kinds as ContinuousToControl; any other gives ZqBadIndexErr.
    if (auto* lin = dynamic_cast<const CPluginControl_Continuous*>(c))
      *plain = lin->ConvertControlToContinuous(value);
    else if (auto* disc = dynamic_cast<const CPluginControl_Discrete*>(c))
      *plain = disc->ConvertControlToDiscrete(value);
    else return ZqBadIndexErr;
    return ZqNoErr;
  });
}

int32_t ControlValueToText(ZqInstance* instance, int32_t index, int32_t value, char* text, int32_t textSize)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    // textSize must be positive before it is converted to size_t.
    if (!text || textSize <= 0) return ZqBadArgErr;
    p.GetControl(index)->GetValueString(value, text, static_cast<size_t>(textSize));
    return ZqNoErr;
  });
}

int32_t GetNumChanges(ZqInstance* instance, int32_t* count)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    if (!count) return ZqBadArgErr;
    *count = p.GetNumChanges();
    return ZqNoErr;
  });
}

int32_t GetDelaySamples(ZqInstance* instance, int32_t* delay)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) { return p.GetDelaySamplesLong(delay); });
}

int32_t GetTokenTarget(ZqInstance* instance, uint32_t* target)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    if (!target) return ZqBadArgErr;
    *target = p.GetTokenTarget();
    return ZqNoErr;
  });
}

int32_t GetNumChunks(ZqInstance* instance, int32_t* count)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) { return p.GetNumChunks(count); });
}

int32_t GetIndexedChunkID(ZqInstance* instance, int32_t index, uint32_t* chunkID)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) { return p.GetIndexedChunkID(index, chunkID); });
}

int32_t GetChunkSize(ZqInstance* instance, uint32_t chunkID, int32_t* size)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) { return p.GetChunkSize(chunkID, size); });
}

int32_t GetChunk(ZqInstance* instance, uint32_t chunkID, void* buffer, int32_t bufferSize)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    if (!buffer) return ZqBadArgErr;
    int32_t size = 0;
    const int32_t r = p.GetChunkSize(chunkID, &size);
    if (r != ZqNoErr) return r;
    // The chunk must hold a whole header and fit the host's buffer: a 120-byte chunk with a
    // 100-byte buffer gives ZqChunkRangeErr and nothing is written.
    if (size < kFicChunkHeaderSize || bufferSize < size) return ZqChunkRangeErr;
    // The header is pre-filled in scratch storage (version, IDs, chunk ID, empty name); fSize
    // stays 0 from the zero-fill until the process writes it along with the body.
    AlignedChunk chunk(static_cast<size_t>(size));
    SFicPlugInChunk* c = chunk.Get();
    c->fVersion = Group()->GetVersion();
    c->fManufacturerID = Group()->GetManufacturerID();
    c->fProductID = instance->mType ? instance->mType->GetPlugInID() : 0;
    c->fTypeID = instance->mType ? instance->mType->GetTypeID() : 0;
    c->fChunkID = chunkID;
    c->fName[0] = 0;
    const int32_t got = p.GetChunk(chunkID, c);
    if (got != ZqNoErr) return got;
    // The process must report the same size GetChunkSize gave, or nothing is copied.
    if (c->fSize != size) return ZqChunkRangeErr;
    // The host's buffer is written only after every check passed, so a failure leaves it
    // untouched.
    std::memcpy(buffer, c, static_cast<size_t>(size));
    return ZqNoErr;
  });
}

int32_t SetChunk(ZqInstance* instance, uint32_t chunkID, const void* data, int32_t dataSize)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    if (!data || dataSize < kFicChunkHeaderSize) return ZqChunkRangeErr;
    // The host's bytes are copied into aligned storage before being read as a chunk record, and
    // the process gets this copy, not the host's pointer.
    AlignedChunk chunk(static_cast<size_t>(dataSize));
    std::memcpy(chunk.Get(), data, static_cast<size_t>(dataSize));
    const int32_t r = CheckChunkHeader(chunk.Get(), *instance);
    if (r != ZqNoErr) return r;
    // dataSize is passed on as the host gave it; the header's fSize is not compared with it here.
    return p.SetChunk(chunkID, chunk.Get(), dataSize);
  });
}

int32_t CompareActiveChunk(ZqInstance* instance, const void* data, int32_t dataSize, uint8_t* isEqual)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    if (!data || dataSize < kFicChunkHeaderSize) return ZqChunkRangeErr;
    if (!isEqual) return ZqBadArgErr;
    AlignedChunk chunk(static_cast<size_t>(dataSize));
    std::memcpy(chunk.Get(), data, static_cast<size_t>(dataSize));
    const int32_t r = CheckChunkHeader(chunk.Get(), *instance);
    if (r != ZqNoErr) return r;
    // Seeded with the host's value, so if the process does not write it the host's value stands;
    // written back only on success.
    unsigned char equal = *isEqual;
    const int32_t c = p.CompareActiveChunk(chunk.Get(), &equal, dataSize);
    if (c == ZqNoErr) *isEqual = equal;
    return c;
  });
}

int32_t ConnectSidechain(ZqInstance* instance, int32_t connected)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    // A type whose side-chain stem is negative has no side chain to switch.
    if (!instance->mType || instance->mType->GetSideChainStem() < 0) return ZqBadArgErr;
    // Switches only when the state differs, so repeating the same request does nothing.
    if (connected != 0 && !p.IsSidechainConnected()) p.ConnectSidechain();
    else if (connected == 0 && p.IsSidechainConnected()) p.DisconnectSidechain();
    return ZqNoErr;
  });
}

int32_t GetViewRect(ZqInstance* instance, int16_t* top, int16_t* left, int16_t* bottom, int16_t* right)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    if (!top || !left || !bottom || !right) return ZqBadArgErr;
    // Zeroed so that a process that writes nothing hands the host an empty rect.
    Rect r{0, 0, 0, 0};
    p.GetViewRect(&r);
    *top = r.top;
    *left = r.left;
    *bottom = r.bottom;
    *right = r.right;
    return ZqNoErr;
  });
}

int32_t SetViewPort(ZqInstance* instance, void* port)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    // The host's pointer is passed on as given, null included.
    p.SetViewPort(static_cast<GrafPtr>(port));
    return ZqNoErr;
  });
}

int32_t DoIdle(ZqInstance* instance)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    // Idle work first, then pending tokens; the token idle's result is the routine's result.
    p.DoIdle(nullptr);
    return p.DoTokenIdle();
  });
}

int32_t ChooseControl(ZqInstance* instance, int16_t v, int16_t h, int32_t* controlIndex)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t {
    if (!controlIndex) return ZqBadArgErr;
    // Point is built vertical first, then horizontal.
    return p.ChooseControl(Point{v, h}, controlIndex);
  });
}

int32_t SetCocoaView(ZqInstance* instance, void* parentView)
{
  return InstanceRoutine(instance, [&](CEffectProcess& p) -> int32_t { return p.SetCocoaView(parentView); });
}

int32_t RenderAudio(ZqInstance* instance, const float* const* inputs, float* const* outputs, int32_t nFrames)
{
  // Runs without the guard and without the gInstances lookup; only a null handle is refused, so
  // the handle must come from NewInstance and not yet be deleted.
  if (!instance) return ZqBadArgErr;
  return instance->mRealTime->RenderBlock(inputs, outputs, nFrames);
}

void Shutdown()
{
  if (!gProcessGroup) return;
  {
    // Instances the host did not delete are freed here, under the guard; the guard's scope closes
    // before the group it refers to is deleted.
    CProcessGroupInterface::Guard guard(gProcessGroup);
    for (ZqInstance* inst : gInstances) {
      delete inst->mProcess;
      delete inst;
    }
    gInstances.clear();
  }
  delete gProcessGroup;
  // Cleared so that a later ZqHostLibMain makes a new group; views and host services are reset
  // after it.
  gProcessGroup = nullptr;
  CCustomView::ClearViewProcs();
  FicSetHostServices(nullptr);
}

// Positional initialisation: the order must match the members of ZqHostLibRoutines one for one.
const ZqHostLibRoutines kRoutines = {
    ZQ_HOSTLIB_API_VERSION,
    GetPlugInInfo,
    GetEffectTypeInfo,
    NewInstance,
    DeleteInstance,
    SetSampleRate,
    GetNumControls,
    GetControlInfo,
    GetControlValue,
    GetControlDefaultValue,
    UpdateControlValue,
    TouchControl,
    ReleaseControl,
    IsControlAutomatable,
    ContinuousToControl,
    ControlToContinuous,
    ControlValueToText,
    GetNumChanges,
    GetDelaySamples,
    GetTokenTarget,
    GetNumChunks,
    GetIndexedChunkID,
    GetChunkSize,
    GetChunk,
    SetChunk,
    CompareActiveChunk,
    ConnectSidechain,
    GetViewRect,
    SetViewPort,
    DoIdle,
    RenderAudio,
    Shutdown,
    ChooseControl,
    SetCocoaView,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ZqHostLibRoutines* ZqHostLibMain(
    const ZqHostServices* host, int32_t apiVersion)
{
  // A version mismatch returns null without touching any state.
  if (apiVersion != ZQ_HOSTLIB_API_VERSION) return nullptr;
  // Later calls reuse the existing group and do not install the host argument again.
  if (!gProcessGroup) {
    FicSetHostServices(host);
    try {
      CProcessGroupInterface* group = CProcessGroup::CreateProcessGroup();
      // Set before Initialize so the catch can delete a group whose Initialize threw; if
      // CreateProcessGroup throws, gProcessGroup is still null and the delete does nothing.
      gProcessGroup = group;
      group->Initialize();
    } catch (...) {
      delete gProcessGroup;
      gProcessGroup = nullptr;
      return nullptr;
    }
  }
  // Every successful call returns the same table.
  return &kRoutines;
}
