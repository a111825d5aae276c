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
// accepted and ignored. What tests set up and look at (the display's cursor,
// window contexts) is in standin/MacStandIn.h.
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

// An event that holds where the pointer is when it is made, in global
// display coordinates (origin at the main display's top-left); released
// with CFRelease. The stand-in has no event sources: the source is ignored.
typedef struct CGEvent* CGEventRef;
typedef struct CGEventSource* CGEventSourceRef;
CGEventRef CGEventCreate(CGEventSourceRef source);
// The event's pointer position; 0, 0 for null.
CGPoint CGEventGetLocation(CGEventRef event);
