// Stand-in CoreGraphics: bitmap contexts over pixel memory in PIX's format
// (platform/pix), a current transform that only translates and scales by
// +1/-1 per axis, a saved-state stack, a clip rectangle, images copied from
// bitmap contexts, and one main display with a cursor.
//
// Device space of a context is its pixel memory, row 0 at the top. A bitmap
// context starts with CoreGraphics' own orientation (origin bottom-left, y
// up); contexts the window stand-in hands to draw events start as their
// views draw (origin top-left, y down). Images are drawn by copying their
// pixels (nearest pixel when scaled), without blending: the only image drawn
// is the editor's opaque surface. Colour spaces and bitmap-info flags are
// accepted and ignored.
//
// Threading: a context is a plain object used by one thread at a time; the
// display's cursor state is main-thread only.
#pragma once

#include "CarbonTypes.h"

typedef struct CGContext* CGContextRef;
typedef struct CGImage* CGImageRef;
typedef struct CGColorSpace* CGColorSpaceRef;
typedef uint32_t CGBitmapInfo;
typedef uint32_t CGDirectDisplayID;
typedef int32_t CGError;
enum : CGError { kCGErrorSuccess = 0, kCGErrorFailure = 1000, kCGErrorIllegalArgument = 1001 };
enum : CGBitmapInfo { kCGImageAlphaFirst = 4, kCGBitmapByteOrder32Big = 4u << 12 };

struct CGAffineTransform {
  CGFloat a, b, c, d, tx, ty;
};

CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
void CGColorSpaceRelease(CGColorSpaceRef space);

// data must hold height rows of bytesPerRow bytes, 32 bits per pixel; it is
// not copied. Null for null data, a non-positive size or a row too short.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo info);
void CGContextRelease(CGContextRef context);
CGImageRef CGBitmapContextCreateImage(CGContextRef context);
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);
void CGImageRelease(CGImageRef image);

void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy);
CGAffineTransform CGContextGetCTM(CGContextRef context);
void CGContextSaveGState(CGContextRef context);
void CGContextRestoreGState(CGContextRef context);
void CGContextClipToRect(CGContextRef context, CGRect rect);
void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image);

CGDirectDisplayID CGMainDisplayID();
size_t CGDisplayPixelsHigh(CGDirectDisplayID display);
size_t CGDisplayPixelsWide(CGDirectDisplayID display);
CGError CGDisplayHideCursor(CGDirectDisplayID display);
CGError CGDisplayShowCursor(CGDirectDisplayID display);
CGError CGDisplayMoveCursorToPoint(CGDirectDisplayID display, CGPoint point);

// ---- Stand-in only: what tests and tools set up and look at ----

// A context over a window's pixels, as the window stand-in makes them:
// device clip (left, top, right, bottom) and an initial transform.
CGContextRef MacCGCreateWindowContext(uint32_t* pixels, int width, int height, int rowSpan,
                                      CGAffineTransform ctm, int clipLeft, int clipTop, int clipRight,
                                      int clipBottom);
// Depth of the saved-state stack (a handler must leave it as it found it).
int MacCGSavedStateDepth(CGContextRef context);
// The main display: 1440 by 900 pixels, cursor at the top-left position
// given here (0, 0 at start), shown unless hidden. Failing calls return
// kCGErrorFailure and change nothing.
struct MacDisplayState {
  int cursorX = 0, cursorY = 0;
  bool cursorHidden = false;
  bool failCursorCalls = false;
};
MacDisplayState& MacMainDisplay();
