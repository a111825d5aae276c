// The platform-neutral editor of one plug-in instance: the control list
// (index 0 the background, list order is drawing order), the offscreen
// surface, values from the plug-in, dirty tracking and redraw, bitmap and
// text drawing with the process-wide image and font caches, and mouse, wheel
// and key dispatch with the mouse capture and the host's gestures. Window
// handling, showing the image, image files, menus, text entry and files are
// the pure virtual operations a platform subclass fills.
//
// Threading. Everything runs on the editor thread (the window layer's events
// and redraw timer) except two writers, which may run at any time once the
// editor is attached:
// - SetControlFromPlug: the audio thread, once per block, for the meter;
//   bounded work, no allocation, no lock, never waits for drawing;
// - SetParameterFromPlug: host threads, under the plug-in lock.
// Both walk the control list without a lock (it only changes in set-up,
// Resize and the destructor, none of which may overlap a writer) and hand the
// value over through the control's atomics (see IControl.h). The editor never
// takes the plug-in lock to draw. LoadIBitmap and the caches may run on any
// thread; each cache guards its list with its own mutex.
#pragma once

#include "IControl.h"
#include "IGraphicsStructs.h"
#include "IPopupMenu.h"
#include "KIT_Containers.h"
#include "KIT_Mutex.h"

class IFxBase;
class IParam;
class PIX_IBitmap;
class PIX_IFont;
class PIX_MemBitmap;
class PIX_SysBitmap;

enum EFileAction { FileActionOpen = 0, FileActionSave = 1 };

class IGraphics {
public:
  IGraphics(IFxBase* plug, int width, int height, int fps = 0);
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // ---- Virtual operations, in slot order ----
  virtual bool DrawScreen(IRECT* area) = 0;
  virtual bool MeasureIText(IText* text, const char* str, IRECT* rect);
  virtual void ForceEndUserEdit() = 0;
  virtual void Resize(int width, int height);
  virtual bool WindowIsOpen();
  virtual const char* GetGUIAPI();
  virtual int ShowMessageBox(const char* text, const char* caption, int type) = 0;
  // Shows the menu; returns the (sub)menu chosen from, or null for no choice.
  virtual IPopupMenu* CreateIPopupMenu(IPopupMenu* menu, IRECT* area) = 0;
  virtual void CreateTextEntry(IControl* control, IText* style, IRECT* area, const char* text,
                               IParam* param) = 0;
  virtual void HostPath(KIT_String* path) = 0;
  virtual void PluginPath(KIT_String* path) = 0;
  virtual void DesktopPath(KIT_String* path) = 0;
  virtual void AppSupportPath(KIT_String* path) = 0;
  virtual void PromptForFile(KIT_String* file, EFileAction action, KIT_String* dir,
                             const char* extensions) = 0;
  virtual bool PromptForColor(IColor* color, const char* prompt) = 0;
  virtual bool OpenURL(const char* url, const char* title = nullptr, const char* confirm = nullptr,
                       const char* error = nullptr) = 0;
  virtual void* OpenWindow(void* parentView) = 0;
  virtual void* OpenWindow(void* window, void* parentControl, short left, short top);
  virtual void AttachSubWindow(void* hostWindow);
  virtual void RemoveSubWindow();
  virtual void CloseWindow() = 0;
  virtual void* GetWindow() = 0;
  virtual ~IGraphics();
  virtual void HideMouseCursor();
  virtual void ShowMouseCursor();
  virtual void UpdateTooltips() = 0;
  // A bitmap the caller owns, or null when the image cannot be loaded; then
  // mLoadError may say why, naming the file, for the report.
  virtual PIX_IBitmap* OSLoadBitmap(int ID, const char* name) = 0;

  // ---- Set-up (before the editor is attached to the plug-in) ----
  void AttachBackground(int ID, const char* name);
  int AttachControl(IControl* control);
  void PrepDraw();

  // ---- Values from the plug-in (any thread, see above) ----
  void SetParameterFromPlug(int paramIdx, double value, bool normalized);
  void SetControlFromPlug(int controlIdx, double normalizedValue);
  void SetAllControlsDirty();

  // ---- Redraw (editor thread) ----
  bool IsDirty(IRECT* area);
  // False when the image was not shown, or when this editor lacks an image
  // (see LoadIBitmap): what it shows then has holes.
  bool Draw(IRECT* area);

  // ---- Drawing primitives, for the controls' Draw ----
  // False, drawing nothing, for an image without pixels (one that failed).
  bool DrawBitmap(IBitmap* bitmap, IRECT* dest, int frame, const IChannelBlend* blend = nullptr);
  bool DrawBitmap(IBitmap* bitmap, IRECT* dest, int srcX, int srcY, const IChannelBlend* blend = nullptr);
  bool DrawRect(const IColor* color, IRECT* rect);

  // ---- Images, fonts and text ----
  // An image that cannot be loaded, or that fails to decode when first
  // drawn, is reported once per process in one line on stderr naming it and
  // why (control characters escaped); it then gives an empty strip (no pixels, 0 by 0), which draws
  // nothing, and the editor counts as lacking an image.
  IBitmap LoadIBitmap(int ID, const char* name, int frameCount = 1, bool horizontalFrames = false);
  PIX_IFont* CacheFont(IText* text);
  bool DrawIText(IText* text, const char* str, IRECT* rect, bool measure = false);

  // ---- Input dispatch (editor thread) ----
  void OnMouseDown(int x, int y, IMouseMod* mod);
  void OnMouseUp(int x, int y, IMouseMod* mod);
  void OnMouseDrag(int x, int y, IMouseMod* mod);
  bool OnMouseDblClick(int x, int y, IMouseMod* mod);
  void OnMouseWheel(int x, int y, IMouseMod* mod, int delta);
  bool OnMouseOver(int x, int y, IMouseMod* mod);
  bool OnKeyDown(int x, int y, int key);
  // Also ends the host gesture of a pressed parameter control: a capture lost
  // without a mouse-up (new press, popup, resize) must not leave it touched.
  void ReleaseMouseCapture();
  int GetParamIdxForPTAutomation(int x, int y);
  int GetLastClickedParamForPTAutomation();
  void PromptUserInput(IControl* control, IParam* param, IRECT* rect);
  void SetFromStringAfterPrompt(IControl* control, IParam* param, const char* text);

  // ---- Accessors ----
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int FPS() const { return mFPS; }
  IFxBase* GetPlug() const { return mPlug; }
  int NControls() const { return mControls.GetSize(); }
  IControl* GetControl(int idx) const { return mControls.Get(idx); }
  PIX_SysBitmap* GetDrawBitmap() const { return mDrawBitmap; }
  const IRECT& GetDrawArea() const { return mDrawArea; }
  int CapturedIdx() const { return mCapturedIdx; }
  int MouseOverIdx() const { return mMouseOverIdx; }
  int LastMouseX() const { return mLastMouseX; }
  int LastMouseY() const { return mLastMouseY; }
  bool TooltipsEnabled() const { return mShowTooltips; }
  bool CursorHidden() const { return mCursorHidden; }
  bool ImageMissing() const { return mImageMissing; }
  int HiddenCursorX() const { return mHiddenCursorX; }
  int HiddenCursorY() const { return mHiddenCursorY; }

  void SetStrictDrawing(bool strict) { mStrictDrawing = strict; }
  void ShowControlBounds(bool show) { mShowControlBounds = show; }
  void EnableMouseOver(bool enable) { mMouseOverEnabled = enable; }
  void EnableTooltips(bool enable) { mShowTooltips = enable; }
  // Takes ownership; replaces (and deletes) an earlier catcher.
  void SetKeyCatcher(IControl* control);

protected:
  KIT_Mutex mMutex;
  KIT_PtrList<IControl> mControls;
  IFxBase* mPlug;
  IRECT mDrawArea;
  bool mCursorHidden = false;
  int mHiddenCursorX = -1;
  int mHiddenCursorY = -1;
  PIX_SysBitmap* mDrawBitmap = nullptr;     // owned
  PIX_MemBitmap* mScratchBitmap = nullptr;  // owned
  int mWidth;
  int mHeight;
  int mFPS;
  int mCapturedIdx = -1;
  int mMouseOverIdx = -1;
  int mLastMouseX = 0;
  int mLastMouseY = 0;
  int mLastClickedParamIdx = -1;
  bool mMouseOverEnabled = false;
  bool mStrictDrawing = true;
  bool mShowTooltips = false;
  bool mShowControlBounds = false;
  IControl* mKeyCatcher = nullptr;  // owned
  int mGestureParamIdx = -1;        // parameter whose host control a press touched
  KIT_String mLoadError;            // why OSLoadBitmap gave null; the platform layer sets it
  bool mImageMissing = false;       // an image of this editor failed to load or decode

private:
  int HitScan(int x, int y) const;
  int MouseOverScan(int x, int y) const;
  void DropCapture();
  void ReportImageFault(const char* name, const char* why) const;
  void ImageUndrawable(const PIX_IBitmap* bitmap);
  void DeleteControls();
};
