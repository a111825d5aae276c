// Stand-in QuickDraw: a window's port, its bounds, regions as bounding
// rectangles, and the bridge to a CoreGraphics context over the port.
// A port covers its window's content area; its bounds say which local
// coordinates the content's top-left corner has (a host may shift them so
// that its plug-in view sits at local 0, 0). QDBeginCGContext gives a
// context over the content area with its origin at the area's bottom-left
// corner, y up.
//
// Threading: main thread only, like the rest of the window stand-in.
#pragma once

#include "CoreGraphics.h"
#include "CarbonTypes.h"

typedef struct OpaqueWindowPtr* WindowRef;
typedef struct OpaqueRgnHandle* RgnHandle;

CGrafPtr GetWindowPort(WindowRef window);
WindowRef GetWindowFromPort(CGrafPtr port);
Rect* GetPortBounds(CGrafPtr port, Rect* bounds);
void SetPortBounds(CGrafPtr port, const Rect* bounds);
OSStatus QDBeginCGContext(CGrafPtr port, CGContextRef* context);
OSStatus QDEndCGContext(CGrafPtr port, CGContextRef* context);

RgnHandle NewRgn();
void DisposeRgn(RgnHandle region);
void RectRgn(RgnHandle region, const Rect* rect);
Rect* GetRegionBounds(RgnHandle region, Rect* bounds);
