// The Mac editor's Cocoa mode: the editor in an AppKit view, either inside a
// view the caller gives or inside a borderless child window attached to the
// host's window; and the file prompt and URL opening. See IGraphicsMac.h.
#include "IGraphicsMac.h"

#import "IGraphicsCocoa.h"
#import "IGraphicsMacCocoa.h"
#include "CocoaWindowBridge.h"
#include "MacAppKit.h"
#include "MacFoundation.h"
#include "PIX.h"

#include <cmath>
#include <cstring>

#define CustomCocoaWindow ZQ_COCOA_CLASS(CustomCocoaWindow)

// The borderless child window that AttachSubWindow puts the view in.
@interface CustomCocoaWindow : NSWindow
@end

@implementation CustomCocoaWindow

- (BOOL)canBecomeKeyWindow
{
  return YES;
}

@end

namespace {
IGraphicsCocoa* ViewOf(void* view) { return static_cast<IGraphicsCocoa*>(view); }
}  // namespace

void* IGraphicsMac::OpenWindow(void* parentView)
{
  CloseWindow();
  if (!MacLoadAppKit()) return nullptr;
  MacAutoreleasePool pool;
  [NSApplication sharedApplication];
  IGraphicsCocoa* view = [[IGraphicsCocoa alloc] initWithIGraphics:this];
  mCocoaView = view;
  if (parentView) [static_cast<NSView*>(parentView) addSubview:view];
  UpdateTooltips();
  return mCocoaView;
}

void IGraphicsMac::CloseCocoa()
{
  ReleaseScreenRep();
  if (!mCocoaView) return;
  MacAutoreleasePool pool;
  IGraphicsCocoa* view = ViewOf(mCocoaView);
  [view removeAllToolTips];
  [view killTimer];
  mCocoaView = nullptr;
  if ([view detachGraphics]) [view removeFromSuperview];
  // Out of its parent and given up: a closed editor leaves no dead view.
  [view detachFromSuperview];
  [view release];
}

void IGraphicsMac::ReleaseScreenRep()
{
  if (mScreenRep) [static_cast<NSBitmapImageRep*>(mScreenRep) release];
  mScreenRep = nullptr;
  mScreenSource = nullptr;
}

bool IGraphicsMac::DrawScreenCocoa(const IRECT* area)
{
  // The context's graphics port is nil with this AppKit's cairo back end:
  // the surface goes through a bitmap image representation instead, drawn
  // unscaled at the view's origin (not flipped, so its top row lands on top).
  // This AppKit converts a representation in any other layout than red,
  // green, blue, alpha (premultiplied) pixel by pixel, the whole of it, on
  // every draw: the representation lies over a copy of the surface in that
  // layout, of which each draw refreshes only its own area.
  if (![NSGraphicsContext currentContext] || !mDrawBitmap) return false;
  const int span = mDrawBitmap->getRowSpan(), height = mDrawBitmap->getHeight();
  bool whole = mDrawBitmap->getBits() != mScreenSource;
  if (!mScreenRep || span != mScreenSpan || height != mScreenHeight) {
    ReleaseScreenRep();
    NSString* const* deviceRGB = static_cast<NSString* const*>(MacAppKitSymbol("NSDeviceRGBColorSpace"));
    if (!deviceRGB) return false;
    mScreenPixels.Resize(span * height * 4);
    unsigned char* planes[1] = {mScreenPixels.Get()};
    mScreenRep = [[NSBitmapImageRep alloc] initWithBitmapDataPlanes:planes
                                                         pixelsWide:span
                                                         pixelsHigh:height
                                                      bitsPerSample:8
                                                    samplesPerPixel:4
                                                           hasAlpha:YES
                                                           isPlanar:NO
                                                     colorSpaceName:*deviceRGB
                                                       bitmapFormat:static_cast<NSBitmapFormat>(0)
                                                        bytesPerRow:span * 4
                                                       bitsPerPixel:32];
    if (!mScreenRep) return false;
    mScreenSpan = span;
    mScreenHeight = height;
    whole = true;
  }
  mScreenSource = mDrawBitmap->getBits();
  // A pixel more on each side costs nothing and covers an area whose view
  // rectangle was rounded inwards.
  IRECT r = whole || !area ? IRECT(0, 0, span, height) : *area;
  r.left = r.left - 1 < 0 ? 0 : r.left - 1;
  r.top = r.top - 1 < 0 ? 0 : r.top - 1;
  r.right = r.right + 1 > span ? span : r.right + 1;
  r.bottom = r.bottom + 1 > height ? height : r.bottom + 1;
  for (int y = r.top; y < r.bottom; ++y) {
    const PIX_Pixel* src = mDrawBitmap->getRow(y) + r.left;
    unsigned char* dst = mScreenPixels.Get() + (static_cast<size_t>(y) * span + r.left) * 4;
    for (int x = r.left; x < r.right; ++x, ++src, dst += 4) {
      const unsigned a = PIX_Alpha(*src);
      dst[0] = static_cast<unsigned char>(PIX_Red(*src) * a / 255);
      dst[1] = static_cast<unsigned char>(PIX_Green(*src) * a / 255);
      dst[2] = static_cast<unsigned char>(PIX_Blue(*src) * a / 255);
      dst[3] = static_cast<unsigned char>(a);
    }
  }
  [static_cast<NSBitmapImageRep*>(mScreenRep) drawInRect:NSMakeRect(0, 0, span, height)];
  return true;
}

void IGraphicsMac::ResizeCocoa(int width, int height)
{
  if (mCocoaView) [ViewOf(mCocoaView) setFrameSize:NSMakeSize(width, height)];
}

void IGraphicsMac::EndCocoaEdit()
{
  if (!mCocoaView) return;
  MacAutoreleasePool pool;
  [ViewOf(mCocoaView) endUserInput];
}

IPopupMenu* IGraphicsMac::CocoaPopupMenu(IPopupMenu* menu, IRECT* rect)
{
  MacAutoreleasePool pool;
  return [ViewOf(mCocoaView) createIPopupMenu:menu:ToNSRect(*rect, mHeight)];
}

void IGraphicsMac::CocoaTextEntry(IControl* control, IText* text, IRECT* rect, const char* str, IParam* param)
{
  MacAutoreleasePool pool;
  [ViewOf(mCocoaView) createTextEntry:control:param:text:str:ToNSRect(*rect, mHeight)];
}

void IGraphicsMac::UpdateTooltips()
{
  if (!mCocoaView || !mShowTooltips) return;
  MacAutoreleasePool pool;
  IGraphicsCocoa* view = ViewOf(mCocoaView);
  [view removeAllToolTips];
  for (int i = 0; i < NControls(); ++i) {
    IControl* control = GetControl(i);
    IRECT hit = control->GetHitRECT();
    if (control->GetTooltip() && !control->IsHidden() && (hit.left || hit.top || hit.right || hit.bottom))
      [view registerToolTip:&hit];
  }
}

void IGraphicsMac::AttachSubWindow(void* carbonWindow)
{
  // Attached already: take the earlier host and child windows down first.
  if (mHostWindow) RemoveSubWindow();
  if (!MacLoadAppKit()) return;
  MacAutoreleasePool pool;
  [NSApplication sharedApplication];
  NSWindow* host = static_cast<NSWindow*>(MacCreateCocoaHostWindow(static_cast<WindowRef>(carbonWindow)));
  [host setCanHide:YES];
  const NSRect frame = host ? [host frame] : NSZeroRect;
  const int offset =
      frame.size.width > mWidth ? static_cast<int>(std::floor((frame.size.width - mWidth) * 0.5)) : 0;
  CustomCocoaWindow* child = [[CustomCocoaWindow alloc]
      initWithContentRect:NSMakeRect(frame.origin.x + offset, frame.origin.y, mWidth, mHeight)
                styleMask:NSBorderlessWindowMask
                  backing:NSBackingStoreBuffered
                    defer:NO];
  [child setOpaque:YES];
  [child setCanHide:YES];
  [child setHasShadow:NO];
  [child setReleasedWhenClosed:NO];
  OpenWindow([child contentView]);
  // NSWindowAbove by name: its value here is not the one other platforms use.
  [host addChildWindow:child ordered:NSWindowAbove];
  [host orderFront:nil];
  [host display];
  [child performSelector:@selector(orderFront:) withObject:nil afterDelay:0.05];
  mHostWindow = host;
}

void IGraphicsMac::RemoveSubWindow()
{
  MacAutoreleasePool pool;
  NSWindow* host = static_cast<NSWindow*>(mHostWindow);
  NSArray* children = host ? [host childWindows] : nil;
  NSWindow* child = [children count] > 0 ? [children objectAtIndex:0] : nil;
  CloseWindow();
  if (!host) return;
  if (child) {
    [NSObject cancelPreviousPerformRequestsWithTarget:child];
    [child orderOut:nil];
  }
  [host orderOut:nil];
  if (child) {
    [child close];
    [host removeChildWindow:child];
    [child release];
  }
  [host close];
  MacReleaseCocoaHostWindow(host);
  mHostWindow = nullptr;
}

// ---- File prompt and URLs ----

NSString* MacPromptFolder(KIT_String* dir)
{
  const char* text = dir ? dir->Get() : "";
  NSString* folder = (text && *text) ? ToNSStringLossy(text) : @"~/Desktop";
  return [folder stringByExpandingTildeInPath];
}

NSArray* MacPromptFileTypes(const char* extensions)
{
  if (!extensions || !*extensions) return nil;
  NSMutableArray* types = [NSMutableArray array];
  NSArray* parts = [ToNSStringLossy(extensions) componentsSeparatedByString:@" "];
  for (NSUInteger i = 0; i < [parts count]; ++i)
    if ([[parts objectAtIndex:i] length] > 0) [types addObject:[parts objectAtIndex:i]];
  return [types count] > 0 ? types : nil;
}

void IGraphicsMac::PromptForFile(KIT_String* file, EFileAction action, KIT_String* dir,
                                 const char* extensions)
{
  if (!file) return;
  if (!WindowIsOpen() || !MacLoadAppKit()) {
    file->Set("");
    return;
  }
  MacAutoreleasePool pool;
  NSString* name = ToNSStringLossy(file->Get());
  NSString* folder = MacPromptFolder(dir);
  if (dir) dir->Set(FromNSString(folder));
  file->Set("");
  NSArray* types = MacPromptFileTypes(extensions);
  NSSavePanel* panel = nil;
  NSInteger result = 0;
  if (action == FileActionSave) {
    panel = [NSSavePanel savePanel];
    if (types) {
      [panel setAllowedFileTypes:types];
      [panel setAllowsOtherFileTypes:NO];
    }
    result = [panel runModalForDirectory:folder file:name];
  } else {
    NSOpenPanel* open = [NSOpenPanel openPanel];
    [open setCanChooseFiles:YES];
    [open setCanChooseDirectories:NO];
    [open setResolvesAliases:YES];
    panel = open;
    result = [open runModalForDirectory:folder file:name types:types];
  }
  if (result != NSOKButton) return;
  NSString* chosen = [panel filename];
  if (!chosen) return;
  file->Set(FromNSString(chosen));
  NSString* parent = [chosen stringByDeletingLastPathComponent];
  if (!parent || !dir) return;
  dir->Set(FromNSString(parent));
  dir->Append("/");
}

NSURL* MacURLForOpening(const char* url)
{
  if (!url || !*url) return nil;
  NSString* text = ToNSString(url);
  if (!text) return nil;
  // A web address by its scheme only; anything else is a path.
  const size_t n = std::strlen(url);
  const bool web =
      (n > 7 && strncasecmp(url, "http://", 7) == 0) || (n > 8 && strncasecmp(url, "https://", 8) == 0);
  return web ? [NSURL URLWithString:text] : [NSURL fileURLWithPath:text];
}

bool IGraphicsMac::OpenURL(const char* url, const char*, const char*, const char*)
{
  MacAutoreleasePool pool;
  NSURL* target = MacURLForOpening(url);
  if (!target || !MacLoadAppKit()) return false;  // nothing opened
  return [[NSWorkspace sharedWorkspace] openURL:target];
}
