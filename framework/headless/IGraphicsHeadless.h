// A windowless editor: the stand-in for the Mac window layer on this machine,
// for tests, tools and the stand-in host. "Opening" hands out a dummy window
// handle, showing the image only counts, images come from a resource folder
// by the image's file name (any folders in the name are dropped), and menus,
// text entry, message boxes, file prompts and paths record what they were
// asked and give back answers a test scripted. Snapshot writes the offscreen
// surface to a PNG file so a person can look at the editor.
//
// Threading: as IGraphics; everything added here runs on the editor thread
// (or, for OSLoadBitmap, wherever the editor is built).
#pragma once

#include "IGraphics.h"

#include <functional>
#include <string>
#include <vector>

class IGraphicsHeadless : public IGraphics {
public:
  struct TextEntry {
    IControl* control = nullptr;
    IParam* param = nullptr;
    IRECT area;
    std::string text;
  };

  IGraphicsHeadless(IFxBase* plug, int width, int height, int fps = 0, const char* resourceDir = "");
  ~IGraphicsHeadless() override;

  void SetResourceDir(const char* dir) { mResourceDir = dir ? dir : ""; }
  const std::string& ResourceDir() const { return mResourceDir; }

  // Writes the offscreen surface as a PNG; false without a surface or on a
  // write failure.
  bool Snapshot(const char* pngPath) const;

  // ---- IGraphics ----
  using IGraphics::OpenWindow;
  bool DrawScreen(IRECT* area) override;
  void ForceEndUserEdit() override;
  const char* GetGUIAPI() override { return "Headless"; }
  int ShowMessageBox(const char* text, const char* caption, int type) override;
  IPopupMenu* CreateIPopupMenu(IPopupMenu* menu, IRECT* area) override;
  void CreateTextEntry(IControl* control, IText* style, IRECT* area, const char* text,
                       IParam* param) override;
  void HostPath(KIT_String* path) override { path->Set(mHostPath.c_str()); }
  void PluginPath(KIT_String* path) override { path->Set(mPluginPath.c_str()); }
  void DesktopPath(KIT_String* path) override { path->Set(mDesktopPath.c_str()); }
  void AppSupportPath(KIT_String* path) override { path->Set(mAppSupportPath.c_str()); }
  void PromptForFile(KIT_String* file, EFileAction action, KIT_String* dir, const char* extensions) override;
  bool PromptForColor(IColor*, const char*) override { return false; }
  bool OpenURL(const char* url, const char* title, const char* confirm, const char* error) override;
  void* OpenWindow(void* parentView) override;
  void* OpenWindow(void* window, void* parentControl, short left, short top) override;
  void CloseWindow() override { mOpen = false; }
  void* GetWindow() override { return mOpen ? &mWindowHandle : nullptr; }
  void UpdateTooltips() override {}
  PIX_IBitmap* OSLoadBitmap(int ID, const char* name) override;

  // ---- What happened, and scripted answers ----
  int mDrawScreenCount = 0;
  IRECT mLastScreenArea;
  int mLoadCount = 0;
  std::vector<std::string> mLoadedNames;
  int mMessageBoxAnswer = 1;
  std::vector<std::string> mMessages;
  // Gets the menu shown; returns the (sub)menu chosen from, with its chosen
  // index set, or null for no choice. Unset: no choice.
  std::function<IPopupMenu*(IPopupMenu*)> mMenuAnswer;
  int mMenuCount = 0;
  bool mTextEntryOpen = false;
  TextEntry mLastTextEntry;
  std::string mFileAnswer;  // empty: the prompt was cancelled
  std::vector<std::string> mOpenedURLs;
  std::string mHostPath, mPluginPath, mDesktopPath, mAppSupportPath;

private:
  std::string mResourceDir;
  bool mOpen = false;
  int mWindowHandle = 0;  // its address is the dummy window
};
