// The Mac editor: see IGraphicsMac.h.
#include "IGraphicsMac.h"

#include "Carbon.h"
#include "CoreFoundation.h"
#include "IGraphicsCarbon.h"
#include "PIX.h"

IGraphicsMac::IGraphicsMac(IFxBase* plug, int width, int height, int fps)
  : IGraphics(plug, width, height, fps)
{
}

IGraphicsMac::~IGraphicsMac()
{
  CloseCarbon();
  CloseCocoa();
  CGContextRelease(mSurfaceContext);
  if (mDrawBitmap) static_cast<PIX_SysBitmap*>(mDrawBitmap)->setNativeContext(nullptr);
  mBundleID.Set("");
}

void IGraphicsMac::CloseCarbon()
{
  delete mCarbon;
  mCarbon = nullptr;
}

void* IGraphicsMac::OpenWindow(void* window, void* parentControl, short left, short top)
{
  CloseWindow();
  mCarbon = new IGraphicsCarbon(this, static_cast<WindowRef>(window), static_cast<ControlRef>(parentControl),
                                left, top);
  return mCarbon->GetPane();
}

void IGraphicsMac::CloseWindow()
{
  if (mCarbon) {
    CloseCarbon();
    return;
  }
  CloseCocoa();
}

// The surface's own bitmap context sits in the first word of its native
// slot; this layer makes it once per surface (a resize makes a new one).
CGContextRef IGraphicsMac::SurfaceContext()
{
  if (!mDrawBitmap) return nullptr;
  void** slot = static_cast<void**>(mDrawBitmap->getDC());
  if (slot && *slot) return static_cast<CGContextRef>(*slot);
  CGContextRelease(mSurfaceContext);
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  mSurfaceContext = CGBitmapContextCreate(
      mDrawBitmap->getBits(), static_cast<size_t>(mDrawBitmap->getRowSpan()),
      static_cast<size_t>(mDrawBitmap->getHeight()), 8, static_cast<size_t>(mDrawBitmap->getRowSpan()) * 4,
      rgb, kCGImageAlphaFirst | kCGBitmapByteOrder32Big);
  CGColorSpaceRelease(rgb);
  mDrawBitmap->setNativeContext(mSurfaceContext);
  return mSurfaceContext;
}

bool IGraphicsMac::DrawScreen(IRECT* rect)
{
  CGContextRef context = nullptr;
  if (mCocoaView) return DrawScreenCocoa(rect);
  if (!mCarbon) return false;
  context = mCarbon->GetDrawContext();
  if (!context) return false;
  CGContextRef surface = SurfaceContext();
  CGImageRef image = CGBitmapContextCreateImage(surface);
  if (!image) return false;
  CGContextDrawImage(context, CGRectMake(0, 0, mDrawBitmap->getRowSpan(), mHeight), image);
  CGImageRelease(image);
  return true;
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
  return CGPoint{p.x, static_cast<CGFloat>(CGDisplayPixelsHigh(CGMainDisplayID())) - p.y};
}
}  // namespace

void IGraphicsMac::HideMouseCursor()
{
  if (mCursorHidden) return;
  if (CGDisplayHideCursor(CGMainDisplayID()) == kCGErrorSuccess) mCursorHidden = true;
  const CGPoint p = MouseLocation();
  mHiddenCursorX = static_cast<int>(p.x);
  mHiddenCursorY =
      static_cast<int>(static_cast<float>(CGDisplayPixelsHigh(CGMainDisplayID())) - static_cast<float>(p.y));
}

void IGraphicsMac::ShowMouseCursor()
{
  if (!mCursorHidden) return;
  CGDisplayMoveCursorToPoint(
      CGMainDisplayID(), CGPoint{static_cast<CGFloat>(mHiddenCursorX), static_cast<CGFloat>(mHiddenCursorY)});
  if (CGDisplayShowCursor(CGMainDisplayID()) == kCGErrorSuccess) mCursorHidden = false;
}
