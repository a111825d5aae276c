// The bridge from stand-in Carbon windows to AppKit windows: see
// CocoaWindowBridge.h.
#include "CocoaWindowBridge.h"
#include "MacAppKit.h"

#import <AppKit/AppKit.h>

#include <map>

namespace {
std::map<void*, WindowRef>& Bridged()
{
  static std::map<void*, WindowRef> windows;
  return windows;
}
}  // namespace

void* MacCreateCocoaHostWindow(WindowRef window)
{
  if (!window || !MacLoadAppKit()) return nullptr;
  Rect content{};
  GetWindowBounds(window, kWindowContentRgn, &content);
  // Carbon's screen runs top-down, AppKit's bottom-up.
  const CGFloat screenHeight = [[NSScreen mainScreen] frame].size.height;
  const NSRect frame = NSMakeRect(content.left, screenHeight - content.bottom, content.right - content.left,
                                  content.bottom - content.top);
  NSWindow* host = [[NSWindow alloc] initWithContentRect:frame
                                               styleMask:NSBorderlessWindowMask
                                                 backing:NSBackingStoreBuffered
                                                   defer:NO];
  [host setReleasedWhenClosed:NO];
  Bridged()[host] = window;
  return host;
}

WindowRef MacCarbonWindowOfCocoaWindow(void* nsWindow)
{
  auto it = Bridged().find(nsWindow);
  return it == Bridged().end() ? nullptr : it->second;
}

void MacReleaseCocoaHostWindow(void* nsWindow)
{
  if (Bridged().erase(nsWindow) == 0) return;
  [static_cast<NSWindow*>(nsWindow) release];
}

OSStatus MacSendMouseDownToCarbonWindow(void* nsWindow, float x, float y, UInt32 modifiers)
{
  WindowRef window = MacCarbonWindowOfCocoaWindow(nsWindow);
  if (!window) return eventNotHandledErr;
  EventRef event = nullptr;
  if (CreateEvent(nullptr, kEventClassMouse, kEventMouseDown, 0, 0, &event) != noErr)
    return eventNotHandledErr;
  const HIPoint where{x, y};
  const EventMouseButton button = kEventMouseButtonPrimary;
  SetEventParameter(event, kEventParamWindowMouseLocation, typeHIPoint, sizeof where, &where);
  SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  SetEventParameter(event, kEventParamMouseButton, typeMouseButton, sizeof button, &button);
  const OSStatus status = SendEventToEventTarget(event, GetWindowEventTarget(window));
  ReleaseEvent(event);
  return status;
}
