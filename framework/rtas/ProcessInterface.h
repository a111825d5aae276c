// The per-instance process object as the framework sees it, without any class
// of the host's plug-in library: IFxRTAS and the editor bridge reach their
// process only through these operations. The library's 32-bit "long" is
// int32_t.
//
// Threading: SetControlValue runs on host threads and on the editor's thread
// (inside SetParameterFromGUI, plug-in lock held); touch and release on the
// editor's thread without it. Nothing here is called on the real-time thread.
#pragma once

#include <cmath>
#include <cstdint>

// A plain value as a discrete control's integer: truncated toward zero, kept
// inside 32 bits (a cast of a value outside them would be undefined).
inline int32_t TruncateToInt32(double x)
{
  if (std::isnan(x)) return 0;
  if (x <= -2147483648.0) return INT32_MIN;
  if (x >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(x);
}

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
