/*
 * Provides the group's recursive critical section, a module-wide resource-file bookkeeping, and
 * the storage for effect types and group identity. The lock is a plain mutex plus the owning
 * thread's ID and a depth count: re-entry by the owner only raises the depth. Leaving unlocks at
 * depth zero, and yielding fully unlocks and relocks while keeping the depth. Effect types hold
 * stem codes, which FicStemChannels turns into channel counts. The group owns its types.
 */
#include "CProcessGroup.h"

CProcessGroupInterface* gProcessGroup = nullptr;

// ---- Critical section ----

void CProcessGroupInterface::EnterCriticalSection()
{
  const std::thread::id self = std::this_thread::get_id();
  // Only the owning thread can find its own ID here; any other thread goes on to block on the
  // mutex.
  if (mOwner.load(std::memory_order_relaxed) == self) {
    ++mDepth;
    return;
  }
  mMutex.lock();
  // The owner is recorded only after the lock is held.
  mOwner.store(self, std::memory_order_relaxed);
  mDepth = 1;
}

void CProcessGroupInterface::LeaveCriticalSection()
{
  // A leave from a thread that does not hold the section does nothing.
  if (mOwner.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
  if (--mDepth == 0) {
    // The owner is cleared before unlocking, so no thread is still recorded once another thread
    // may lock.
    mOwner.store(std::thread::id(), std::memory_order_relaxed);
    mMutex.unlock();
  }
}

void CProcessGroupInterface::YieldCriticalSection()
{
  if (mOwner.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
  // The depth is saved so that nested entries survive the yield: depth 3 before means depth 3
  // after.
  const int depth = mDepth;
  mDepth = 0;
  mOwner.store(std::thread::id(), std::memory_order_relaxed);
  mMutex.unlock();
  std::this_thread::yield();
  mMutex.lock();
  mOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  mDepth = depth;
}

// ---- Resource file ----

namespace {
// Resource file numbers: 0 is the host's own map, 1 the module's.
constexpr short kHostResFile = 0;
constexpr short kModuleResFile = 1;
// File-level state shared by all groups.
short gCurrentResFile = kHostResFile;
int gResFileUses = 0;
}  // namespace

short CProcessGroup::UseResourceFile()
{
  const short previous = gCurrentResFile;
  ++gResFileUses;
  // Each use makes the module's file current and counts once, whatever was current before.
  gCurrentResFile = kModuleResFile;
  return previous;
}

void CProcessGroup::RestoreResourceFile(short previous)
{
  // The count never drops below zero; the given file becomes current either way.
  if (gResFileUses > 0) --gResFileUses;
  gCurrentResFile = previous;
}

int CProcessGroup::GetResourceUseCount() { return gResFileUses; }

// ---- Effect types ----

CEffectType::CEffectType(uint32_t typeID, uint32_t plugInID, int32_t category)
  : mTypeID(typeID), mPlugInID(plugInID), mCategory(category)
{
}

void CEffectType::DefineStemFormats(int32_t inputStem, int32_t outputStem, int32_t sideChainStem)
{
  mInputStem = inputStem;
  mOutputStem = outputStem;
  mSideChainStem = sideChainStem;
}

void CEffectType::AttachEffectProcessCreator(FicEffectProcessCreator creator, void* data)
{
  mCreator = creator;
  mCreatorData = data;
}

int32_t CEffectType::GetNumInputs() const { return FicStemChannels(mInputStem); }
int32_t CEffectType::GetNumOutputs() const { return FicStemChannels(mOutputStem); }

int32_t FicStemChannels(int32_t stemCode)
{
  static const int32_t kChannels[] = {1, 2, 3, 4, 4, 5, 6, 6, 7, 7, 8, 0, 8};
  // Codes outside the table, including the default -1, give 0 channels.
  if (stemCode < 0 || stemCode >= static_cast<int32_t>(sizeof kChannels / sizeof kChannels[0])) return 0;
  return kChannels[stemCode];
}

// ---- Effect group ----

void CEffectGroup::DefineManufacturerNamesAndID(const char* names, uint32_t id)
{
  // A null name is stored as an empty string.
  mManufacturerNames = names ? names : "";
  mManufacturerID = id;
}

void CEffectGroup::DefinePlugInNamesAndVersion(const char* names, int32_t version)
{
  mPlugInNames = names ? names : "";
  mVersion = version;
}

void CEffectGroup::AddEffectType(CEffectType* type)
{
  // A null type is ignored; otherwise the group takes ownership.
  if (type) mTypes.emplace_back(type);
}

CEffectType* CEffectGroup::GetEffectType(int32_t index) const
{
  // Out-of-range indices give null instead of indexing the vector.
  if (index < 0 || index >= GetNumEffectTypes()) return nullptr;
  return mTypes[static_cast<size_t>(index)].get();
}
