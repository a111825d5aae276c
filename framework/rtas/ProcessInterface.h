// The per-instance process object as the framework sees it, without any class
// of the host's plug-in library: IFxRTAS and the editor bridge reach their
// process only through these operations. The library's 32-bit "long" is
// int32_t.
//
// Threading: SetControlValue runs on host threads and on the editor's thread
// (inside SetParameterFromGUI, plug-in lock held); touch and release on the
// editor's thread without it. Nothing here is called on the real-time thread.
#pragma once

#include <cstdint>

class ProcessInterface {
public:
  virtual ~ProcessInterface() {}
  virtual int32_t SetControlValue(int32_t index, int32_t value) = 0;
  virtual int32_t GetControlValue(int32_t index, int32_t* value) = 0;
  virtual int32_t GetControlDefaultValue(int32_t index, int32_t* value) = 0;
  virtual void SetEditor(void* editor) = 0;
  virtual int32_t ProcessTouchControl(int32_t index) = 0;
  virtual int32_t ProcessReleaseControl(int32_t index) = 0;
  virtual void ProcessDoIdle() = 0;
  virtual void* ProcessGetModuleHandle() = 0;
  virtual short ProcessUseResourceFile() = 0;
  virtual void ProcessRestoreResourceFile(short previous) = 0;
};
