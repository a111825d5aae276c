// The host-independent half of every plug-in instance: parameters, presets,
// channel objects with their double-precision scratch buffers, the processing
// frame between the host's float buffers and the effect, the serialized
// parameter state, host identification, and the plug-in lock.
//
// The host binding (IFxRTAS) derives from it and supplies the pure host
// operations; the effect derives from the binding and overrides Reset,
// OnParamChange and ProcessDoubleReplacing.
//
// Threading:
// - Audio thread: the binding sets the channel connections, then calls
//   AttachInputBuffers, AttachOutputBuffers and ProcessBuffers or
//   PassThroughBuffers once per block while holding the plug-in lock
//   (mPlugLock). Nothing on that path allocates or waits for anything but the
//   plug-in lock.
// - Host threads: parameter changes, Reset and the state calls take the
//   plug-in lock, so none overlaps a block. CompareState takes no lock.
// - Editor thread: SetParameterFromGUI takes the plug-in lock.
// - Set-up (construction, SetBlockSize, channel connections at
//   initialisation, AttachGraphics) happens before audio starts.
// The lock is recursive for its owner, so nested paths (an editor change that
// the host echoes back, a restore calling OnParamChange) never self-deadlock.
#pragma once

#include "ByteChunk.h"
#include "IParam.h"
#include "KIT_Containers.h"
#include "KIT_Mutex.h"

class IGraphics;
struct IMidiMsg;
struct ISysEx;

// Construction record handed from the factory to the effect; empty for this host.
struct IFxInstanceInfo {};

enum EAPI { kAPIRTAS = 3 };

// Host transport record filled by GetTime.
struct ITimeInfo {
  double mTempo = 0.0;
  double mSamplePos = 0.0;
  double mPpqPos = 0.0;
  double mLastBarPpq = 0.0;
  double mCycleStartPpq = 0.0;
  double mCycleEndPpq = 0.0;
  int mTimeSigNum = 0;
  int mTimeSigDen = 0;
  bool mTransportRunning = false;
  bool mLoopEnabled = false;
};

struct IPreset {
  bool mInitialized = false;
  char mName[32] = "empty";
  ByteChunk mChunk{4096};
};

// Bypass delay: the input delayed by the plug-in's latency, continuous across blocks.
struct LatencyDelayLine {
  KIT_TypedBuf<double> mRing{4096};  // mNInputs rings of mDelay samples
  unsigned int mWriteIdx = 0;
  unsigned int mNInputs = 0;
  unsigned int mNOutputs = 0;
  unsigned int mDelay = 0;

  LatencyDelayLine(unsigned int nInputs, unsigned int nOutputs, unsigned int delay);
  void SetDelay(unsigned int delay);
};

class IFxBase {
public:
  struct ChannelIO {
    int mIn;
    int mOut;
  };

  struct InChannel {
    bool mConnected = false;
    double** mSlot = nullptr;         // this channel's entry of mInData
    const float* mHostBuf = nullptr;  // host buffer of the current block; not owned
    KIT_TypedBuf<double> mScratch{4096};
  };

  struct OutChannel {
    bool mConnected = false;
    double** mSlot = nullptr;   // this channel's entry of mOutData
    float* mHostBuf = nullptr;  // host buffer of the current block; not owned
    KIT_TypedBuf<double> mScratch{4096};
  };

  IFxBase(int nParams, const char* channelIOStr, int nPresets, const char* effectName,
          const char* productName, const char* manufacturerName, int vendorVersion, int uniqueID,
          int manufacturerID, int latency, bool doesMidi, bool doesChunks, bool isInstrument, EAPI api);
  virtual ~IFxBase();

  IFxBase(const IFxBase&) = delete;
  IFxBase& operator=(const IFxBase&) = delete;

  // ---- Virtual operations, in slot order ----
  // "In slot order": in the order of their entries in the class's virtual
  // table, which follows declaration order (the destructor, declared above,
  // has the first two). The order is part of the class's binary interface,
  // since compiled code calls a virtual operation by its entry: new operations
  // go at the end. The editor's classes keep the same rule.
  //
  // The operations an effect overrides say who calls them, on which thread,
  // whether the plug-in lock is held and whether they may allocate.

  // The process object's EffectInit, on a host thread, once per
  // initialisation, after the sample rate is set; the plug-in lock is not
  // held, so an override takes it as the default does. May allocate: no block
  // runs before initialisation ends.
  virtual void Reset();
  // SetParameterFromGUI (editor thread), IFxRTAS::SetParameter (host threads:
  // automation and the host's echo of an editor change) and UnserializeParams
  // (host thread, restore), each with the plug-in lock held; an override takes
  // it again (it is recursive). No allocation: a block may be waiting.
  virtual void OnParamChange(int paramIdx);
  // ProcessBuffers, on the real-time thread, once per sub-block of at most the
  // block size, with the plug-in lock held by the binding. No allocation, no
  // other lock, no system call.
  virtual void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames);
  virtual void ProcessSingleReplacing(float** inputs, float** outputs, int nFrames);
  // The editor bridge, on the editor thread, once the editor shows in the
  // host's window; no plug-in lock. May allocate.
  virtual void OnGUIOpen() {}
  // Nothing calls OnGUIClose or OnIdle in this framework.
  virtual void OnGUIClose() {}
  virtual void OnIdle() {}
  virtual void OnActivate(bool active);
  virtual bool ProcessMidiMsg(IMidiMsg* msg) { return SendMidiMsg(msg); }
  virtual void ProcessSysEx(ISysEx*) {}
  virtual bool MidiNoteName(int noteNumber, char* name);
  virtual bool SerializeState(ByteChunk* chunk) { return SerializeParams(chunk); }
  virtual int UnserializeState(ByteChunk* chunk, int startPos) { return UnserializeParams(chunk, startPos); }
  // True when the state stored in data (dataSize bytes; startPos counts
  // doubles) matches the current values. Data too short compares unequal.
  virtual bool CompareState(const unsigned char* data, int startPos, int dataSize);
  // The binding's ResizeGraphics, on the editor thread after IGraphics::Resize,
  // with the editor closed; no plug-in lock. May allocate.
  virtual void OnWindowResize() {}
  virtual bool HostRequestingAboutBox() { return false; }
  // IFxRTAS::Created, on the host thread making the instance, before any
  // other call reaches it; no plug-in lock. May allocate.
  virtual void OnHostIdentified() {}
  virtual void PopupHostContextMenuForParam(int, int, int) {}
  virtual void SetParameterFromGUI(int paramIdx, double normalizedValue);
  virtual void BeginInformHostOfParamChange(int paramIdx) = 0;
  virtual void InformHostOfParamChange(int paramIdx, double normalizedValue) = 0;
  virtual void EndInformHostOfParamChange(int paramIdx) = 0;
  virtual void InformHostOfProgramChange() = 0;
  virtual bool IsRenderingOffline() { return false; }
  virtual int GetSamplePos() = 0;
  virtual double GetTempo() = 0;
  virtual void GetTimeSig(int* numerator, int* denominator) = 0;
  virtual void GetTime(ITimeInfo* info) = 0;
  virtual int GetHost() { return mHost; }
  virtual EAPI GetAPI() { return mAPI; }
  virtual void ResizeGraphics(int width, int height) = 0;
  virtual void HostSpecificInit() {}
  virtual void AttachGraphics(IGraphics* graphics);
  virtual void SetLatency(int samples);
  virtual bool SendMidiMsg(IMidiMsg* msg) = 0;
  virtual bool SendSysEx(ISysEx*) { return false; }
  virtual void RedrawParamControls();
  virtual void DirtyPTCompareState() {}
  virtual void PresetsChangedByHost() {}
  virtual void SetBlockSize(int blockSize);

  // ---- Accessors ----
  int GetNParams() const { return mParams.GetSize(); }
  IParam* GetParamAtIdx(int idx) const { return mParams.Get(idx); }
  double GetSampleRate() const { return mSampleRate; }
  void SetSampleRate(double sampleRate) { mSampleRate = sampleRate; }
  IGraphics* GetGraphics() const { return mGraphics; }
  int GetLatency() const { return mLatency; }
  int GetBlockSize() const { return mBlockSize; }
  int GetNInChannels() const { return mInChannels.GetSize(); }
  int GetNOutChannels() const { return mOutChannels.GetSize(); }
  int GetNChannelIO() const { return mChannelIO.GetSize(); }
  const ChannelIO* GetChannelIO(int idx) const { return mChannelIO.Get(idx); }
  int GetNPresets() const { return mPresets.GetSize(); }
  int GetHostVersion() const { return mHostVersion; }
  const char* GetEffectName() const { return mEffectName; }
  bool IsInChannelConnected(int idx) const
  {
    return idx >= 0 && idx < GetNInChannels() && mInChannels.Get(idx)->mConnected;
  }
  bool IsOutChannelConnected(int idx) const
  {
    return idx >= 0 && idx < GetNOutChannels() && mOutChannels.Get(idx)->mConnected;
  }

  void PruneUninitializedPresets();

  // ---- Host identification ----
  void SetHost(const char* name, int version);

  // ---- Processing frame ----
  void SetInputChannelConnections(int first, int count, bool connected);
  void SetOutputChannelConnections(int first, int count, bool connected);
  void AttachInputBuffers(int first, int count, float** hostInputs, int nFrames);
  void AttachOutputBuffers(int first, int count, float** hostOutputs);
  void ProcessBuffers(float tag, int nFrames);
  void PassThroughBuffers(double tag, int nFrames);
  void PassThroughBuffers(float tag, int nFrames);
  void ZeroScratchBuffers();

  // ---- Parameter state ----
  bool SerializeParams(ByteChunk* chunk);
  int UnserializeParams(ByteChunk* chunk, int startPos);

protected:
  KIT_PtrList<ChannelIO> mChannelIO;
  KIT_Mutex mPlugLock;
  char mEffectName[128];
  char mProductName[128];
  char mManufacturerName[128];
  int mUniqueID;
  int mManufacturerID;
  int mVendorVersion;
  EAPI mAPI;
  int mHost = -1;
  int mHostVersion = 0;
  bool mDoesChunks;
  bool mIsInstrument;
  bool mDoesMidi;
  int mCurrentPresetIdx = 0;
  double mSampleRate = 44100.0;
  int mBlockSize = 0;
  int mLatency;
  LatencyDelayLine* mLatencyDelay = nullptr;  // owned
  IGraphics* mGraphics = nullptr;             // owned
  KIT_PtrList<IParam> mParams;
  KIT_PtrList<IPreset> mPresets;
  KIT_TypedBuf<double*> mInData{4096};
  KIT_TypedBuf<double*> mOutData{4096};
  KIT_PtrList<InChannel> mInChannels;
  KIT_PtrList<OutChannel> mOutChannels;

private:
  void ParseChannelIO(const char* channelIOStr);
  void ConvertInputs(int offset, int nFrames);
  void DeliverOutputs(int offset, int nFrames);
  // The effect (or the bypass) over one attached host block, in sub-blocks of
  // at most mBlockSize frames.
  void RunHostBlock(int nFrames, bool bypass);

  // Inputs of the last AttachInputBuffers; only these are converted.
  int mInAttachFirst = 0;
  int mInAttachEnd = 0;
};
