// Stand-in CoreGraphics: see CoreGraphics.h.
#include "CoreGraphics.h"
#include "CoreFoundation.h"
#include "MacStandIn.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Carries no data; only the object's identity is used.
struct CGColorSpace {};

namespace {
// A transform plus a device-pixel clip, half-open: columns [clipLeft, clipRight) and rows
// [clipTop, clipBottom).
struct GState {
  CGAffineTransform ctm;
  int clipLeft, clipTop, clipRight, clipBottom;
};
}  // namespace

struct CGContext {
  // The pixels are not owned and must outlive the context. rowSpan is counted in pixels, not
  // bytes.
  uint32_t* pixels;
  int width, height, rowSpan;
  GState state;
  // Holds the states pushed by CGContextSaveGState, with the most recent last.
  std::vector<GState> saved;
};

struct CGImage {
  int width, height;
  std::vector<uint32_t> pixels;  // rows top to bottom, tightly packed
};

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() { return new CGColorSpace; }
void CGColorSpaceRelease(CGColorSpaceRef space) { delete space; }

CGContextRef MacCGCreateWindowContext(uint32_t* pixels, int width, int height, int rowSpan,
                                      CGAffineTransform ctm, int clipLeft, int clipTop, int clipRight,
                                      int clipBottom)
{
  // The clip is clamped to the pixel area but may still come out empty, for example when clipRight
  // is below clipLeft.
  if (!pixels || width <= 0 || height <= 0 || rowSpan < width) return nullptr;
  GState s{ctm, std::max(0, clipLeft), std::max(0, clipTop), std::min(width, clipRight),
           std::min(height, clipBottom)};
  return new CGContext{pixels, width, height, rowSpan, s, {}};
}

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef, CGBitmapInfo)
{
  // Only 8 bits per component is accepted, and rows must be whole pixels at least width * 4 bytes
  // long.
  if (!data || width == 0 || height == 0 || bitsPerComponent != 8 || bytesPerRow < width * 4 ||
      bytesPerRow % 4 != 0)
    return nullptr;
  // The flip maps user y = 0 to device row h and y = h to row 0.
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // CoreGraphics' own orientation: origin at the bottom-left, y up.
  return MacCGCreateWindowContext(static_cast<uint32_t*>(data), w, h, static_cast<int>(bytesPerRow / 4),
                                  CGAffineTransform{1, 0, 0, -1, 0, static_cast<CGFloat>(h)}, 0, 0, w, h);
}

void CGContextRelease(CGContextRef context) { delete context; }

CGImageRef CGBitmapContextCreateImage(CGContextRef context)
{
  if (!context) return nullptr;
  CGImage* image = new CGImage{context->width, context->height, {}};
  image->pixels.resize(static_cast<size_t>(context->width) * context->height);
  // Copies row by row into tight packing, dropping any padding beyond width in each row.
  for (int y = 0; y < context->height; ++y)
    std::copy_n(context->pixels + static_cast<size_t>(y) * context->rowSpan, context->width,
                image->pixels.begin() + static_cast<std::ptrdiff_t>(y) * context->width);
  return image;
}

size_t CGImageGetWidth(CGImageRef image) { return image ? static_cast<size_t>(image->width) : 0; }
size_t CGImageGetHeight(CGImageRef image) { return image ? static_cast<size_t>(image->height) : 0; }
void CGImageRelease(CGImageRef image) { delete image; }

void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty)
{
  if (!context) return;
  CGAffineTransform& m = context->state.ctm;
  // Translates in user space, so the move passes through the current matrix first. With the
  // flipped bitmap transform, translate(0, 10) turns ty = h into h - 10.
  m.tx += m.a * tx + m.c * ty;
  m.ty += m.b * tx + m.d * ty;
}

void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy)
{
  if (!context) return;
  CGAffineTransform& m = context->state.ctm;
  // Scales the x column by sx and the y column by sy; the translation is left alone.
  m.a *= sx;
  m.b *= sx;
  m.c *= sy;
  m.d *= sy;
}

CGAffineTransform CGContextGetCTM(CGContextRef context)
{
  return context ? context->state.ctm : CGAffineTransform{1, 0, 0, 1, 0, 0};
}

void CGContextSaveGState(CGContextRef context)
{
  // The whole state is saved, so a restore undoes both transform and clip changes.
  if (context) context->saved.push_back(context->state);
}

void CGContextRestoreGState(CGContextRef context)
{
  // A restore with nothing saved does nothing.
  if (!context || context->saved.empty()) return;
  context->state = context->saved.back();
  context->saved.pop_back();
}

int MacCGSavedStateDepth(CGContextRef context)
{
  return context ? static_cast<int>(context->saved.size()) : 0;
}

namespace {
CGPoint Apply(const CGAffineTransform& m, CGFloat x, CGFloat y)
{
  // Maps a user-space point to device pixels.
  return CGPoint{m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty};
}
}  // namespace

void CGContextClipToRect(CGContextRef context, CGRect rect)
{
  if (!context) return;
  GState& s = context->state;
  const CGPoint p0 = Apply(s.ctm, rect.origin.x, rect.origin.y);
  const CGPoint p1 = Apply(s.ctm, rect.origin.x + rect.size.width, rect.origin.y + rect.size.height);
  // Both corners are mapped and rounded to whole pixels, then intersected, so the clip only
  // shrinks until a restore.
  s.clipLeft = std::max(s.clipLeft, static_cast<int>(std::lround(std::min(p0.x, p1.x))));
  s.clipRight = std::min(s.clipRight, static_cast<int>(std::lround(std::max(p0.x, p1.x))));
  s.clipTop = std::max(s.clipTop, static_cast<int>(std::lround(std::min(p0.y, p1.y))));
  s.clipBottom = std::min(s.clipBottom, static_cast<int>(std::lround(std::max(p0.y, p1.y))));
}

void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image)
{
  if (!context || !image || image->width <= 0 || image->height <= 0) return;
  const GState& s = context->state;
  // Only axis-aligned transforms: the window layer translates and flips.
  if (s.ctm.b != 0 || s.ctm.c != 0) return;
  const CGPoint p0 = Apply(s.ctm, rect.origin.x, rect.origin.y);
  const CGPoint p1 = Apply(s.ctm, rect.origin.x + rect.size.width, rect.origin.y + rect.size.height);
  // In user space the image's top row lies at the rectangle's larger y.
  const double x0 = std::min(p0.x, p1.x), x1 = std::max(p0.x, p1.x);
  const double y0 = std::min(p0.y, p1.y), y1 = std::max(p0.y, p1.y);
  // A rectangle with no area draws nothing.
  if (x1 <= x0 || y1 <= y0) return;
  const bool mirrorX = p1.x < p0.x;
  // The rectangle's larger user y (p1) marks the image's top row. Under a flipping transform it
  // maps to the smaller device y, so the top row lands at the top of the device.
  const bool topAtDeviceTop = p1.y < p0.y;
  // A pixel is drawn when its centre lies in [x0, x1). For example, x0 = 2.3 and x1 = 5.5 give
  // ceil(1.8) = 2 and ceil(5.0) = 5, so pixels 2 to 4.
  const int left = std::max(s.clipLeft, static_cast<int>(std::ceil(x0 - 0.5)));
  const int right = std::min(s.clipRight, static_cast<int>(std::ceil(x1 - 0.5)));
  const int top = std::max(s.clipTop, static_cast<int>(std::ceil(y0 - 0.5)));
  const int bottom = std::min(s.clipBottom, static_cast<int>(std::ceil(y1 - 0.5)));
  for (int py = top; py < bottom; ++py) {
    // Samples the nearest source row at the pixel centre, and the clamp guards the edges. For
    // example, y0 = 0, y1 = 20 and a height of 10 send py = 5 to 5.5 / 20 * 10 = 2.75, which is
    // row 2.
    int row = static_cast<int>((py + 0.5 - y0) / (y1 - y0) * image->height);
    row = std::clamp(row, 0, image->height - 1);
    // When the image's top lies at the bottom of the device, the rows are read in reverse.
    if (!topAtDeviceTop) row = image->height - 1 - row;
    uint32_t* dst = context->pixels + static_cast<size_t>(py) * context->rowSpan;
    const uint32_t* src = image->pixels.data() + static_cast<size_t>(row) * image->width;
    for (int px = left; px < right; ++px) {
      int col = static_cast<int>((px + 0.5 - x0) / (x1 - x0) * image->width);
      col = std::clamp(col, 0, image->width - 1);
      if (mirrorX) col = image->width - 1 - col;
      dst[px] = src[col];
    }
  }
}

// ---------------------------------------------------------------- display

MacDisplayState& MacMainDisplay()
{
  // Built on first use and shared by every cursor call.
  static MacDisplayState display;
  return display;
}

// Only display 1 exists; any other id gets zero sizes and failed cursor calls.
CGDirectDisplayID CGMainDisplayID() { return 1; }
size_t CGDisplayPixelsHigh(CGDirectDisplayID display) { return display == 1 ? 900 : 0; }
size_t CGDisplayPixelsWide(CGDirectDisplayID display) { return display == 1 ? 1440 : 0; }

CGError CGDisplayHideCursor(CGDirectDisplayID display)
{
  MacDisplayState& d = MacMainDisplay();
  // When failCursorCalls is set, the call fails and changes nothing.
  if (display != 1 || d.failCursorCalls) return kCGErrorFailure;
  d.cursorHidden = true;
  return kCGErrorSuccess;
}

CGError CGDisplayShowCursor(CGDirectDisplayID display)
{
  MacDisplayState& d = MacMainDisplay();
  if (display != 1 || d.failCursorCalls) return kCGErrorFailure;
  d.cursorHidden = false;
  return kCGErrorSuccess;
}

CGError CGDisplayMoveCursorToPoint(CGDirectDisplayID display, CGPoint point)
{
  MacDisplayState& d = MacMainDisplay();
  if (display != 1 || d.failCursorCalls) return kCGErrorFailure;
  // Converting to int truncates toward zero.
  d.cursorX = static_cast<int>(point.x);
  d.cursorY = static_cast<int>(point.y);
  return kCGErrorSuccess;
}

// Derives from CFStandInObject, so its lifetime follows the retain count that CFRetain and
// CFRelease adjust.
struct CGEvent : CFStandInObject {
  CGPoint location;
};

CGEventRef CGEventCreate(CGEventSourceRef)
{
  const MacDisplayState& d = MacMainDisplay();
  CGEventRef event = new CGEvent;
  // Snapshots the cursor at creation; later moves leave this event unchanged.
  event->location = CGPoint{static_cast<CGFloat>(d.cursorX), static_cast<CGFloat>(d.cursorY)};
  return event;
}

// A null event gives the origin.
CGPoint CGEventGetLocation(CGEventRef event) { return event ? event->location : CGPoint{0, 0}; }
