// The editor inside a host's Carbon window: a user-pane control of the
// editor's size, the window's mouse, wheel, key and deactivation events and
// the pane's draw events turned into calls on the editor, the redraw and
// tooltip timer, and the state of the popup menus and the one-line text
// entry. Owned by IGraphicsMac while the editor is open in Carbon mode.
//
// Threading: constructed and destroyed on the host's thread that opens and
// closes the editor view; the event handlers and the timer run on the main
// thread's event loop. No lock is taken. The timer reads the controls'
// dirty marks, which the audio and host threads set (see IControl.h).
//
// A draw event answers resNotFound when the editor lacks an image (see
// IGraphics::Draw), else noErr.
#pragma once

#include "Carbon.h"

class IControl;
class IGraphicsMac;
class IParam;
class IPopupMenu;
struct IRECT;
struct IText;

class IGraphicsCarbon {
public:
  IGraphicsCarbon(IGraphicsMac* graphics, WindowRef window, ControlRef parent, short leftOffset,
                  short topOffset);
  ~IGraphicsCarbon();
  IGraphicsCarbon(const IGraphicsCarbon&) = delete;
  IGraphicsCarbon& operator=(const IGraphicsCarbon&) = delete;

  static OSStatus MainEventHandler(EventHandlerCallRef callRef, EventRef event, void* self);
  static void TimerHandler(EventLoopTimerRef timer, void* self);
  static OSStatus TextEntryHandler(EventHandlerCallRef callRef, EventRef event, void* self);

  bool Resize(int width, int height);

  // Popup menus and the text entry.
  MenuRef CreateMenu(IPopupMenu* menu);
  IPopupMenu* CreateIPopupMenu(IPopupMenu* menu, IRECT* rect);
  void CreateTextEntry(IControl* control, IText* style, IRECT* rect, const char* text, IParam* param);
  void EndUserInput(bool commit);

  ControlRef GetPane() const { return mPane; }
  bool IsComposited() const { return mComposited; }
  // The context of the draw event in progress; null outside a draw event.
  CGContextRef GetDrawContext() const { return mDrawContext; }
  ControlRef GetTextField() const { return mTextField; }
  EventLoopTimerRef GetTimer() const { return mRedrawTimer; }

private:
  OSStatus HandleDraw(EventRef event);
  OSStatus HandleMouse(EventHandlerCallRef callRef, EventRef event, UInt32 kind);
  OSStatus HandleKey(EventRef event);
  void HideTag();
  bool InPane(int x, int y) const;
  static void DeleteMenuTree(MenuRef menu);

  IGraphicsMac* mGraphicsMac;
  bool mComposited = false;
  WindowRef mWindow;
  ControlRef mPane = nullptr;
  EventLoopTimerRef mRedrawTimer = nullptr;
  EventHandlerRef mPaneHandler = nullptr;
  EventHandlerRef mWindowHandler = nullptr;
  EventHandlerRef mTextFieldHandler = nullptr;
  CGContextRef mDrawContext = nullptr;
  ControlRef mTextField = nullptr;
  IControl* mEditedControl = nullptr;
  IParam* mEditedParam = nullptr;
  int mLastMovedX = 0;
  int mLastMovedY = 0;
  short mLeftOffset;
  short mTopOffset;
  bool mTagShown = false;
  int mTooltipControl = -1;
  int mTooltipCountdown = 0;
  const char* mTooltipText = nullptr;
  // A press that reached the editor inside the pane: its drag and release
  // belong to the editor wherever the pointer goes.
  bool mDragFromInside = false;
};
