// The Mac editor's Carbon mode: the editor as a user pane of the host's
// Carbon window (IGraphicsCarbon), and the copy of the offscreen surface into
// the context of the draw event in progress. See IGraphicsMac.h.
#include "IGraphicsMac.h"

#include "Carbon.h"
#include "IGraphicsCarbon.h"
#include "PIX.h"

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

bool IGraphicsMac::DrawScreenCarbon()
{
  CGContextRef context = mCarbon->GetDrawContext();
  if (!context) return false;
  CGContextRef surface = SurfaceContext();
  CGImageRef image = CGBitmapContextCreateImage(surface);
  if (!image) return false;
  CGContextDrawImage(context, CGRectMake(0, 0, mDrawBitmap->getRowSpan(), mHeight), image);
  CGImageRelease(image);
  return true;
}
