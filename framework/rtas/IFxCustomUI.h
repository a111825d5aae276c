// The editor bridge: the one editor interface of a process object. It opens
// the effect's editor in the host's window when the plug-in view gets a
// port (or in an AppKit host's view), closes it when the port goes, turns the library's redraw requests
// into a full redraw at the editor's next tick and reports the editor's size.
// It does not own the editor (the effect does) and never deletes it.
//
// Threading: the host's main thread only, like the views and ports that
// drive it; no lock is taken.
#pragma once

#include "EditorInterface.h"

class IFxBase;
class IFxProcess;
class IGraphics;

class IFxCustomUI : public EditorInterface {
public:
  IFxCustomUI() = default;
  ~IFxCustomUI() override;

  long Open(void* window, short left, short top) override;
  long OpenView(void* parentView) override;
  long Close() override;
  void Draw(long left, long top, long right, long bottom) override;
  void GetRect(short* left, short* top, short* right, short* bottom) override;
  void SetControlHighlight(long index, short isHighlighted, short color) override;
  void GetControlIndexFromPoint(long x, long y, long* controlIndex) override;

  void* GetWindow() const { return mWindow; }

private:
  friend IFxCustomUI* CreateIFxCustomUI(void* process);

  IFxProcess* mProcess = nullptr;  // owns this object
  void* mWindow = nullptr;
  IFxBase* mPlug = nullptr;
  IGraphics* mGraphics = nullptr;  // the effect's; not owned
};

// A bridge for the process object (an IFxProcess*), bound to its effect and
// the effect's editor (null when the effect has none).
IFxCustomUI* CreateIFxCustomUI(void* process);
