// The Mac editor: the mode switch and the cursor. See IGraphicsMac.h.
#include "IGraphicsMac.h"

#include "CoreFoundation.h"
#include "IGraphicsCarbon.h"
#include "PIX.h"

IGraphicsMac::IGraphicsMac(IFxBase* plug, int width, int height, int fps)
  : IGraphics(plug, width, height, fps)
{
}

// Both modes are closed, since either may be open, before the drawing context is released; the
// bitmap then drops its pointer to that context.
IGraphicsMac::~IGraphicsMac()
{
  CloseCarbon();
  CloseCocoa();
  CGContextRelease(mSurfaceContext);
  if (mDrawBitmap) static_cast<PIX_SysBitmap*>(mDrawBitmap)->setNativeContext(nullptr);
  mBundleID.Set("");
}

// Carbon takes precedence: while a Carbon pane exists, the Cocoa view is left as it is.
void IGraphicsMac::CloseWindow()
{
  if (mCarbon) {
    CloseCarbon();
    return;
  }
  CloseCocoa();
}

// The Cocoa view draws when present; otherwise a Carbon pane draws, and with neither the call
// fails.
bool IGraphicsMac::DrawScreen(IRECT* rect)
{
  if (mCocoaView) return DrawScreenCocoa(rect);
  return mCarbon && DrawScreenCarbon();
}

bool IGraphicsMac::MeasureIText(IText* text, const char* str, IRECT* rect)
{
  return DrawIText(text, str, rect, true);
}

void IGraphicsMac::ForceEndUserEdit()
{
  if (mCarbon) mCarbon->EndUserInput(false);
  EndCocoaEdit();
}

void IGraphicsMac::Resize(int width, int height)
{
  // Unchanged sizes return before the base class or the window is touched.
  if (width == mWidth && height == mHeight) return;
  IGraphics::Resize(width, height);
  if (mCarbon) mCarbon->Resize(width, height);
  else ResizeCocoa(width, height);
}

bool IGraphicsMac::WindowIsOpen() { return mCarbon || mCocoaView; }

const char* IGraphicsMac::GetGUIAPI()
{
  if (mCarbon) return mCarbon->IsComposited() ? "Carbon Composited GUI" : "Carbon Non-Composited GUI";
  return "Cocoa GUI";
}

IPopupMenu* IGraphicsMac::CreateIPopupMenu(IPopupMenu* menu, IRECT* rect)
{
  // Mouse capture is dropped first because the popup holds the mouse until it closes.
  ReleaseMouseCapture();
  if (mCocoaView) return CocoaPopupMenu(menu, rect);
  if (mCarbon) return mCarbon->CreateIPopupMenu(menu, rect);
  return nullptr;
}

void IGraphicsMac::CreateTextEntry(IControl* control, IText* text, IRECT* rect, const char* str,
                                   IParam* param)
{
  if (mCocoaView) CocoaTextEntry(control, text, rect, str, param);
  else if (mCarbon) mCarbon->CreateTextEntry(control, text, rect, str, param);
}

// A Carbon pane is never returned here.
void* IGraphicsMac::GetWindow() { return mCocoaView; }

// ---- Cursor ----

namespace {
// The pointer's screen position, origin at the bottom-left, as the Cocoa
// event class reports it; read through CoreGraphics (origin at the top-left)
// so that hiding the cursor never loads AppKit.
CGPoint MouseLocation()
{
  CGPoint p{0, 0};
  if (CGEventRef event = CGEventCreate(nullptr)) {
    p = CGEventGetLocation(event);
    CFRelease(event);
  }
  // The y flip: on a display 900 pixels high, a CoreGraphics y of 100 becomes 800.
  return CGPoint{p.x, static_cast<CGFloat>(CGDisplayPixelsHigh(CGMainDisplayID())) - p.y};
}
}  // namespace

void IGraphicsMac::HideMouseCursor()
{
  if (mCursorHidden) return;
  // The position is stored even when hiding fails, and a failed hide leaves the flag clear so a
  // later call tries again.
  if (CGDisplayHideCursor(CGMainDisplayID()) == kCGErrorSuccess) mCursorHidden = true;
  const CGPoint p = MouseLocation();
  mHiddenCursorX = static_cast<int>(p.x);
  // Flipped back to CoreGraphics' top-left origin, the form ShowMouseCursor's move needs: 800 on
  // that display becomes 100 again.
  mHiddenCursorY =
      static_cast<int>(static_cast<float>(CGDisplayPixelsHigh(CGMainDisplayID())) - static_cast<float>(p.y));
}

void IGraphicsMac::ShowMouseCursor()
{
  if (!mCursorHidden) return;
  // The pointer goes back to where it was hidden before it reappears.
  CGDisplayMoveCursorToPoint(
      CGMainDisplayID(), CGPoint{static_cast<CGFloat>(mHiddenCursorX), static_cast<CGFloat>(mHiddenCursorY)});
  if (CGDisplayShowCursor(CGMainDisplayID()) == kCGErrorSuccess) mCursorHidden = false;
}
