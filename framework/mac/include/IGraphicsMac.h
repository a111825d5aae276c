// The Mac editor: IGraphics in a host window. In Carbon mode a companion
// IGraphicsCarbon embeds the editor as a user pane of the host's window and
// brings its events; DrawScreen copies the whole offscreen surface into the
// context of the draw event in progress. Popup menus and text entry go to
// whichever mode is open. In Cocoa mode an AppKit view (cocoa/IGraphicsCocoa.h)
// shows the editor, in a view the caller gives or in a borderless child
// window attached to the host's window. Images come from the plug-in bundle
// named by mBundleID. IGraphicsMac.cpp switches between the modes; each
// mode's half of the class sits in the mode's folder (carbon/, cocoa/).
//
// Threading: constructed and destroyed where the host creates and destroys
// the plug-in instance; opened and closed where the host sets the view port;
// DrawScreen and the event-driven operations run on the main thread. No
// lock is taken here.
#pragma once

#include "IGraphics.h"
#include "KIT_Containers.h"

class IGraphicsCarbon;
typedef struct CGContext* CGContextRef;

class IGraphicsMac : public IGraphics {
public:
  IGraphicsMac(IFxBase* plug, int width, int height, int fps = 0);
  ~IGraphicsMac() override;

  bool DrawScreen(IRECT* rect) override;
  bool MeasureIText(IText* text, const char* str, IRECT* rect) override;
  void ForceEndUserEdit() override;
  void Resize(int width, int height) override;
  bool WindowIsOpen() override;
  const char* GetGUIAPI() override;
  int ShowMessageBox(const char* text, const char* caption, int type) override;
  IPopupMenu* CreateIPopupMenu(IPopupMenu* menu, IRECT* rect) override;
  void CreateTextEntry(IControl* control, IText* text, IRECT* rect, const char* str, IParam* param) override;
  void HostPath(KIT_String* path) override;
  void PluginPath(KIT_String* path) override;
  void DesktopPath(KIT_String* path) override;
  void AppSupportPath(KIT_String* path) override;
  void PromptForFile(KIT_String* file, EFileAction action, KIT_String* dir, const char* extensions) override;
  bool PromptForColor(IColor* color, const char* prompt) override;
  bool OpenURL(const char* url, const char* title, const char* confirm, const char* error) override;
  void* OpenWindow(void* parentView) override;
  void* OpenWindow(void* window, void* parentControl, short left, short top) override;
  void AttachSubWindow(void* carbonWindow) override;
  void RemoveSubWindow() override;
  void CloseWindow() override;
  void* GetWindow() override;
  void HideMouseCursor() override;
  void ShowMouseCursor() override;
  void UpdateTooltips() override;
  PIX_IBitmap* OSLoadBitmap(int ID, const char* name) override;

  KIT_String mBundleID;

private:
  // The layer's tests read the Carbon companion (tests/framework/mac/MacFixture.h).
  friend struct IGraphicsMacTestAccess;

  // Carbon mode (carbon/IGraphicsMacCarbon.cpp).
  void CloseCarbon();
  bool DrawScreenCarbon();
  CGContextRef SurfaceContext();
  // Cocoa mode (cocoa/IGraphicsMacCocoa.mm).
  void CloseCocoa();
  bool DrawScreenCocoa(const IRECT* area);
  void ReleaseScreenRep();
  void ResizeCocoa(int width, int height);
  void EndCocoaEdit();
  IPopupMenu* CocoaPopupMenu(IPopupMenu* menu, IRECT* rect);
  void CocoaTextEntry(IControl* control, IText* text, IRECT* rect, const char* str, IParam* param);

  IGraphicsCarbon* mCarbon = nullptr;  // owned
  void* mCocoaView = nullptr;
  void* mHostWindow = nullptr;
  // The surface's bitmap context, made on the first draw of each surface.
  CGContextRef mSurfaceContext = nullptr;
  // Cocoa mode: the screen's copy of the surface and the one image
  // representation over it (an NSBitmapImageRep), kept from draw to draw and
  // made again only for another surface.
  KIT_TypedBuf<unsigned char> mScreenPixels;
  void* mScreenRep = nullptr;
  const void* mScreenSource = nullptr;
  int mScreenSpan = 0, mScreenHeight = 0;
};
