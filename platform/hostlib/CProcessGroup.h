// The plug-in group of the library stand-in: one per loaded module, holding
// the plug-in's identity and its effect types, and the critical section
// through which the library brackets every routine the host calls.
// CProcessGroup::CreateProcessGroup is declared here and defined by the
// plug-in: the library's entry point calls it once per load, then Initialize.
//
// Threading: the group and its types are built at load and read-only after
// that. The critical section is a recursive lock: the library enters it around
// every routine but audio rendering; YieldCriticalSection lets other threads
// through it for a moment.
#pragma once

#include "FicTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CEffectProcess;

class CProcessGroupInterface {
public:
  CProcessGroupInterface() = default;
  virtual ~CProcessGroupInterface() = default;
  CProcessGroupInterface(const CProcessGroupInterface&) = delete;
  CProcessGroupInterface& operator=(const CProcessGroupInterface&) = delete;

  virtual void Initialize() {}

  void EnterCriticalSection();
  void LeaveCriticalSection();
  // Leaves the section completely for a moment when the caller holds it.
  void YieldCriticalSection();

  class Guard {
  public:
    explicit Guard(CProcessGroupInterface* g) : mGroup(g)
    {
      if (mGroup) mGroup->EnterCriticalSection();
    }
    ~Guard()
    {
      if (mGroup) mGroup->LeaveCriticalSection();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

  private:
    CProcessGroupInterface* mGroup;
  };

private:
  std::mutex mMutex;
  std::atomic<std::thread::id> mOwner{};
  int mDepth = 0;  // touched only by the owner
};

class CProcessGroup : public CProcessGroupInterface {
public:
  // Defined by the plug-in: makes its group.
  static CProcessGroupInterface* CreateProcessGroup();

  // The module's resource map: made current on first use, uses counted; the
  // result is the resource file that was current before.
  static short UseResourceFile();
  static void RestoreResourceFile(short previous);
  static int GetResourceUseCount();
};

typedef CEffectProcess* (*FicEffectProcessCreator)();

class CEffectType {
public:
  CEffectType(uint32_t typeID, uint32_t plugInID, int32_t category);
  virtual ~CEffectType() = default;
  CEffectType(const CEffectType&) = delete;
  CEffectType& operator=(const CEffectType&) = delete;

  void DefineTypeNames(const char* names) { mNames = names ? names : ""; }
  void DefineSampleRateSupport(int32_t support) { mSampleRateSupport = support; }
  void DefineStemFormats(int32_t inputStem, int32_t outputStem, int32_t sideChainStem);
  virtual void AddGestalt(int32_t gestalt) { mGestalts.push_back(gestalt); }
  void AttachEffectProcessCreator(FicEffectProcessCreator creator, void* data);

  // Makes a process through the attached creator; null without one.
  CEffectProcess* CreateProcess() const { return mCreator ? mCreator() : nullptr; }

  uint32_t GetTypeID() const { return mTypeID; }
  uint32_t GetPlugInID() const { return mPlugInID; }
  int32_t GetCategory() const { return mCategory; }
  const char* GetTypeNames() const { return mNames.c_str(); }
  int32_t GetSampleRateSupport() const { return mSampleRateSupport; }
  int32_t GetInputStem() const { return mInputStem; }
  int32_t GetOutputStem() const { return mOutputStem; }
  int32_t GetSideChainStem() const { return mSideChainStem; }
  int32_t GetNumInputs() const;
  int32_t GetNumOutputs() const;
  const std::vector<int32_t>& GetGestalts() const { return mGestalts; }

private:
  uint32_t mTypeID;
  uint32_t mPlugInID;
  int32_t mCategory;
  std::string mNames;
  int32_t mSampleRateSupport = 0;
  int32_t mInputStem = -1;
  int32_t mOutputStem = -1;
  int32_t mSideChainStem = -1;
  std::vector<int32_t> mGestalts;
  FicEffectProcessCreator mCreator = nullptr;
  void* mCreatorData = nullptr;
};

class CEffectTypeRTAS : public CEffectType {
public:
  CEffectTypeRTAS(uint32_t typeID, uint32_t plugInID, int32_t category)
    : CEffectType(typeID, plugInID, category)
  {
  }
  void AddGestalt(int32_t gestalt) override { CEffectType::AddGestalt(gestalt); }
};

// Channels of a stem-format code: 0 mono, 1 stereo, 2 LCR, 3 quad, 4 LCRS,
// 5 five channels, 6 six (5.1), 7 six, 8 seven, 9 seven, 10 eight, 12 eight
// (7.1); -1 and anything else none.
int32_t FicStemChannels(int32_t stemCode);

class CDSPProcessGroup : public CProcessGroup {
public:
  // The library's group initialisation: has the plug-in make its effect types.
  void Initialize() override { CreateEffectTypes(); }
  virtual void CreateEffectTypes() = 0;
};

class CEffectGroup : public CDSPProcessGroup {
public:
  CEffectGroup() = default;
  ~CEffectGroup() override = default;

  void DefineManufacturerNamesAndID(const char* names, uint32_t id);
  void DefinePlugInNamesAndVersion(const char* names, int32_t version);
  void AddGestalt(int32_t gestalt) { mGestalts.push_back(gestalt); }
  // Takes ownership.
  void AddEffectType(CEffectType* type);

  const char* GetManufacturerNames() const { return mManufacturerNames.c_str(); }
  uint32_t GetManufacturerID() const { return mManufacturerID; }
  const char* GetPlugInNames() const { return mPlugInNames.c_str(); }
  int32_t GetVersion() const { return mVersion; }
  const std::vector<int32_t>& GetGestalts() const { return mGestalts; }
  int32_t GetNumEffectTypes() const { return static_cast<int32_t>(mTypes.size()); }
  // Null outside 0 .. count - 1.
  CEffectType* GetEffectType(int32_t index) const;

private:
  std::string mManufacturerNames;
  uint32_t mManufacturerID = 0;
  std::string mPlugInNames;
  int32_t mVersion = 0;
  std::vector<int32_t> mGestalts;
  std::vector<std::unique_ptr<CEffectType>> mTypes;
};

// The module's one group, made by the entry point; null until then.
extern CProcessGroupInterface* gProcessGroup;
