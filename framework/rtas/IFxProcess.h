// The process object of one plug-in instance, where the host's plug-in library
// and the framework meet. Towards the library it is an effect process: it
// creates the host controls in EffectInit (the master bypass 'bypa', then one
// control with ID ' ld ' + i per parameter i, numbered as ZqHostLibAPI.h
// says), passes host control changes to the effect, serves the state chunk
// and the views.
// Towards the framework it is a ProcessInterface. It owns the effect (made by
// MakePlug) and the editor bridge object.
//
// Threading: the library calls EffectInit, control, chunk and view operations
// on host threads inside the plug-in group's critical section; the effect's
// editor calls SetControlValue, touch and release on its own thread. The
// chunk operations serialize and restore under the plug-in lock (taken by the
// core); CompareActiveChunk takes no lock. Nothing here runs on the real-time
// thread (RenderAudio is IFxProcessRTAS's).
#pragma once

#include "CProcess.h"
#include "ProcessInterface.h"

#include <cstdint>

class IFxRTAS;
class IGraphics;
class EditorInterface;

// Made by the effect: the one plug-in object of an instance.
IFxRTAS* MakePlug();

class IFxProcess : public ProcessInterface, public virtual CEffectProcess {
public:
  explicit IFxProcess(uint32_t chunkID);
  ~IFxProcess() override;

  // ---- ProcessInterface (SetControlValue and the two getters also override CProcess's) ----
  int32_t SetControlValue(int32_t index, int32_t value) override;
  int32_t GetControlValue(int32_t index, int32_t* value) override;
  int32_t GetControlDefaultValue(int32_t index, int32_t* value) override;
  void SetEditor(void* editor) override;
  int32_t ProcessTouchControl(int32_t index) override;
  int32_t ProcessReleaseControl(int32_t index) override;
  void ProcessDoIdle() override;
  void* ProcessGetModuleHandle() override;
  short ProcessUseResourceFile() override;
  void ProcessRestoreResourceFile(short previous) override;

  // ---- Views ----
  void SetViewPort(GrafPtr port) override;
  void GetViewRect(Rect* viewRect) override;
  int32_t DoTokenIdle() override;
  CPlugInView* CreateCPlugInView() override;
  int32_t SetControlHighliteInfo(int32_t index, short isHighlighted, short color) override;
  int32_t ChooseControl(Point localCoord, int32_t* controlIndex) override;
  int32_t SetCocoaView(void* parentView) override;

  // ---- State chunk ----
  int32_t GetIndexedChunkID(int32_t index, uint32_t* chunkID) override;
  int32_t GetNumChunks(int32_t* count) override;
  int32_t GetChunkSize(uint32_t chunkID, int32_t* size) override;
  int32_t SetChunk(uint32_t chunkID, const SFicPlugInChunk* chunk, int32_t available) override;
  int32_t GetChunk(uint32_t chunkID, SFicPlugInChunk* chunk) override;
  int32_t CompareActiveChunk(const SFicPlugInChunk* chunk, unsigned char* isEqual,
                             int32_t available) override;

  void UpdateControlValueInAlgorithm(int32_t index) override;
  virtual IFxRTAS* GetPlug();
  virtual IGraphics* GetGraphics();
  virtual void DirtyState();

  // Host's maximum block, transport queries (IFxProcessRTAS).
  virtual int GetBlockSize() = 0;
  virtual double GetTempo() = 0;
  virtual void GetTimeSig(int* numerator, int* denominator) = 0;
  virtual int GetSamplePos() = 0;
  virtual void GetTime(double* samplePos, double* tempo, double* ppqPos, double* lastBarPpq, int* numerator,
                       int* denominator, double* cycleStartPpq, double* cycleEndPpq, bool* transportRunning,
                       bool* loopEnabled) = 0;

  virtual int GetHostVersion();
  void EffectInit() override;
  void ConnectSidechain() override;
  void DisconnectSidechain() override;

  // Closes the editor, tells the effect, posts the host's window-resize token.
  void ResizeGraphics(int width, int height);

  uint32_t GetChunkID() const { return mChunkID; }

protected:
  // For tests and other hosts of a ready-made plug-in: takes ownership of
  // plug (may be null) instead of calling MakePlug.
  IFxProcess(uint32_t chunkID, IFxRTAS* plug);

  GrafPtr mPort = nullptr;
  EditorInterface* mCustomUI = nullptr;  // owned
  Rect mViewRect{0, 0, 0, 0};
  short mLeftOffset = 0;
  short mTopOffset = 0;
  CPlugInView* mView = nullptr;  // owned by the library
  IFxRTAS* mPlug = nullptr;      // owned
  void* mModuleHandle = nullptr;
  void* mMidiClient = nullptr;  // transport client; never created here
  uint32_t mChunkID;
};
