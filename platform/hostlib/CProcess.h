// Per-instance process classes of the plug-in library stand-in:
// - CProcess: the instance's host controls (1-based, in the order of
//   AddControl), the change count the host reads, touch counting, the sample
//   rate, the root view and the chunk and view operations a plug-in overrides.
// - CEffectProcess: an effect process with channel counts from its effect
//   type, the master-bypass control index, the side-chain flag and
//   initialisation (EffectInit, then the process's own initialisation, which
//   builds the root view).
// - CEffectProcessRTAS: the real-time effect process: the bypass flag taken
//   from the master-bypass control, the host's maximum quantum and the
//   real-time worker that hands blocks to RenderAudio.
//
// A control change reaches the plug-in's algorithm (UpdateControlValueInAlgorithm)
// in one of two ways: with no token service at once from SetControlValue;
// with one, SetControlValue posts touch, value and release tokens and the
// host delivers the value later through UpdateControlValue.
//
// Threading: the host calls everything through the library's routines inside
// the plug-in group's critical section, except RenderBlock (real-time thread,
// no lock, no allocation). A plug-in may call SetControlValue, TouchControl
// and ReleaseControl from its editor thread without that section; control
// values, touch counts, the change count and the bypass flag are atomics so
// those calls never tear. Controls are added only during initialisation.
#pragma once

#include "CPluginControl.h"
#include "CPlugInView.h"
#include "FicTypes.h"

#include <atomic>
#include <memory>
#include <vector>

class CEffectType;

class CProcess {
public:
  CProcess();
  virtual ~CProcess();
  CProcess(const CProcess&) = delete;
  CProcess& operator=(const CProcess&) = delete;

  // ---- Host controls ----
  // Takes ownership; the control's index is the new control count.
  void AddControl(CPluginControl* control);
  int32_t GetNumControls() const { return static_cast<int32_t>(mControls.size()); }
  bool IsValidControlIndex(int32_t index) const { return index >= 1 && index <= GetNumControls(); }
  // Throws FicError{ZqBadIndexErr} for an invalid index.
  CPluginControl* GetControl(int32_t index) const;

  virtual int32_t SetControlValue(int32_t index, int32_t value);
  // Value 0 and result 0 for an invalid index.
  virtual int32_t GetControlValue(int32_t index, int32_t* value);
  virtual int32_t GetControlDefaultValue(int32_t index, int32_t* value);
  // The host's update: stores the value, tells the algorithm, counts a change.
  virtual void UpdateControlValue(int32_t index, int32_t value);
  virtual void UpdateControlValueInAlgorithm(int32_t index) { (void)index; }
  int32_t TouchControl(int32_t index);
  int32_t ReleaseControl(int32_t index);
  int32_t GetTouchCount(int32_t index) const;
  virtual int32_t IsControlAutomatable(int32_t index, short* automatable);

  int32_t GetNumChanges() const { return mNumChanges.load(std::memory_order_relaxed); }
  void AddChange() { mNumChanges.fetch_add(1, std::memory_order_relaxed); }

  // ---- Chunks (the plug-in's own; the library lists none by default) ----
  virtual int32_t GetNumChunks(int32_t* count);
  virtual int32_t GetIndexedChunkID(int32_t index, uint32_t* chunkID);
  virtual int32_t GetChunkSize(uint32_t chunkID, int32_t* size);
  virtual int32_t GetChunk(uint32_t chunkID, SFicPlugInChunk* chunk);
  // available: the bytes the host handed over, header included; every read
  // stays inside them.
  virtual int32_t SetChunk(uint32_t chunkID, const SFicPlugInChunk* chunk, int32_t available);
  virtual int32_t CompareActiveChunk(const SFicPlugInChunk* chunk, unsigned char* isEqual, int32_t available);

  // ---- Views and idle ----
  virtual CPlugInView* CreateCPlugInView() { return nullptr; }
  virtual void GetViewRect(Rect* viewRect) { (void)viewRect; }
  virtual void SetViewPort(GrafPtr port);
  virtual int32_t DoTokenIdle() { return ZqNoErr; }
  virtual int32_t SetControlHighliteInfo(int32_t index, short isHighlighted, short color);
  virtual int32_t ChooseControl(Point localCoord, int32_t* controlIndex);
  // An AppKit host's parent view for the plug-in's editor, or null to close
  // it; the library itself shows nothing there.
  virtual int32_t SetCocoaView(void* parentView)
  {
    (void)parentView;
    return ZqNoErr;
  }
  virtual void DoIdle(void* event) { (void)event; }
  GrafPtr GetViewPort() const { return mPort; }
  CPlugInView* GetRootView() const { return mRootView.get(); }

  // ---- Latency ----
  virtual int32_t GetDelaySamplesLong(int32_t* delay);

  // ---- Set-up ----
  // Builds the root view (kept and owned by the process).
  virtual void Initialize();
  bool IsInitialized() const { return mInitialized; }
  int32_t GetSampleRate() const { return mSampleRate; }
  // Updates the library's process only: the plug-in hears of a rate at initialisation.
  virtual void SetSampleRate(int32_t sampleRate) { mSampleRate = sampleRate; }
  // Name handle reserved with the host's token service for this instance.
  uint32_t GetTokenTarget() const { return mTokenTarget; }

protected:
  int32_t PostControlToken(uint32_t what, int32_t index, int32_t value);

private:
  std::vector<std::unique_ptr<CPluginControl>> mControls;
  std::vector<std::unique_ptr<std::atomic<int32_t>>> mTouchCounts;
  std::atomic<int32_t> mNumChanges{0};
  int32_t mSampleRate = 44100;
  uint32_t mTokenTarget;
  bool mInitialized = false;
  GrafPtr mPort = nullptr;
  std::unique_ptr<CPlugInView> mRootView;
};

class CEffectProcess : public virtual CProcess {
public:
  CEffectProcess() = default;

  // The plug-in creates its controls here; called once by Initialize.
  virtual void EffectInit() {}
  void Initialize() override;

  void DefineMasterBypassControlIndex(int32_t index) { mMasterBypassIndex = index; }
  int32_t GetMasterBypassControlIndex() const { return mMasterBypassIndex; }

  // Channel counts of the instance's effect type (0 until a type is set).
  int32_t GetNumInputs() const { return mNumInputs; }
  int32_t GetNumOutputs() const { return mNumOutputs; }
  void SetEffectType(const CEffectType* type);
  const CEffectType* GetEffectType() const { return mType; }
  void SetNumChannels(int32_t inputs, int32_t outputs);

  virtual void ConnectSidechain() { mSideChainConnected.store(true, std::memory_order_relaxed); }
  virtual void DisconnectSidechain() { mSideChainConnected.store(false, std::memory_order_relaxed); }
  // Read by the real-time worker while a host thread may connect or remove it.
  bool IsSidechainConnected() const { return mSideChainConnected.load(std::memory_order_relaxed); }

private:
  int32_t mMasterBypassIndex = 0;
  int32_t mNumInputs = 0;
  int32_t mNumOutputs = 0;
  const CEffectType* mType = nullptr;
  std::atomic<bool> mSideChainConnected{false};
};

class CEffectProcessRTAS : public virtual CEffectProcess {
public:
  static constexpr int kMaxChannels = 16;

  CEffectProcessRTAS();

  virtual void RenderAudio(float** inputs, float** outputs, int32_t nFrames) = 0;

  // Sets the bypass flag when the master-bypass control changes.
  void UpdateControlValue(int32_t index, int32_t value) override;
  bool IsBypassed() const { return mBypassed.load(std::memory_order_relaxed); }

  // The host's maximum real-time quantum, or 32 when the host tells none.
  int32_t GetMaximumRTASQuantum() const;

  // The real-time worker: hands the block to RenderAudio in pieces of at most
  // the maximum quantum. No allocation, no lock; exceptions stop here.
  int32_t RenderBlock(const float* const* inputs, float* const* outputs, int32_t nFrames);

private:
  std::atomic<bool> mBypassed{false};
  int32_t mQuantum;  // asked once: the host's answer does not change while loaded
};
