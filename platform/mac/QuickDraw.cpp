// Stand-in QuickDraw: see QuickDraw.h.
#include "MacInternal.h"

// The port lives inside its window; GetWindowFromPort returns through the port's window field.
CGrafPtr GetWindowPort(WindowRef window) { return window ? &window->port : nullptr; }
WindowRef GetWindowFromPort(CGrafPtr port) { return port ? port->window : nullptr; }

Rect* GetPortBounds(CGrafPtr port, Rect* bounds)
{
  if (port && bounds) *bounds = port->bounds;
  return bounds;
}

void SetPortBounds(CGrafPtr port, const Rect* bounds)
{
  if (port && bounds) port->bounds = *bounds;
}

// Only one context may be open per port, so a second begin before the end gets paramErr. The
// transform maps y to pixelHeight - y, which puts y = 0 at the bottom of the surface, growing
// upward.
OSStatus QDBeginCGContext(CGrafPtr port, CGContextRef* context)
{
  if (!port || !context || port->qdContext) return paramErr;
  WindowRef w = port->window;
  const int contentBottom = w->pixelHeight;  // the content area ends the surface
  port->qdContext =
      MacCGCreateWindowContext(w->pixels.data(), w->pixelWidth, w->pixelHeight, w->pixelWidth,
                               CGAffineTransform{1, 0, 0, -1, 0, static_cast<CGFloat>(contentBottom)}, 0,
                               w->titleBarHeight, w->pixelWidth, w->pixelHeight);
  *context = port->qdContext;
  return noErr;
}

// Takes only the context that begin handed out. Releasing it clears the port so begin may be
// called again.
OSStatus QDEndCGContext(CGrafPtr port, CGContextRef* context)
{
  if (!port || !context || *context != port->qdContext || !port->qdContext) return paramErr;
  CGContextRelease(port->qdContext);
  port->qdContext = nullptr;
  *context = nullptr;
  return noErr;
}

// A region keeps only a bounding rectangle, zero until RectRgn sets it.
RgnHandle NewRgn() { return new OpaqueRgnHandle; }
void DisposeRgn(RgnHandle region) { delete region; }

void RectRgn(RgnHandle region, const Rect* rect)
{
  if (region && rect) region->bounds = *rect;
}

Rect* GetRegionBounds(RgnHandle region, Rect* bounds)
{
  if (region && bounds) *bounds = region->bounds;
  return bounds;
}
