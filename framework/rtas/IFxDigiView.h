// The library view that stands for the editor inside the host's plug-in
// window: its drawing requests go to the editor interface, which the process
// object owns. Made by the library through the view kind "IFxDigiView".
//
// Threading: the host's main thread only.
#pragma once

#include "CPlugInView.h"

class EditorInterface;

class IFxDigiView : public CCustomView {
public:
  IFxDigiView() = default;
  ~IFxDigiView() override = default;

  void DrawContents(Rect* area) override;
  virtual void SetCustomUI(EditorInterface* ui) { mCustomUI = ui; }
  EditorInterface* GetCustomUI() const { return mCustomUI; }

private:
  EditorInterface* mCustomUI = nullptr;  // not owned
};

// The view factory registered for the kind "IFxDigiView".
CPlugInView* CreateIFxDigiView();
