// What every test on a real AppKit window needs (label xvfb): the one
// application object, made and never run; a pump that runs the event loop
// until a condition holds; mouse events built with NSEvent's constructors,
// to deliver through a window's sendEvent:; a view's pixels read back.
#pragma once

#import <AppKit/AppKit.h>

#include <cstdint>
#include <functional>
#include <vector>

// The application object, made once (the tests pump its events themselves).
// What it sets up lives as long as the process.
__attribute__((noinline)) inline void ZqMakeTestApplication()
{
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  [NSApplication sharedApplication];
  [NSApp finishLaunching];
  [pool release];
}

// Runs the event loop until done() holds; a generous cap of events and
// waits, each wait cut short by the next event or timer.
inline bool ZqPumpUntil(const std::function<bool()>& done, int cap = 2000)
{
  for (int i = 0; i < cap; ++i) {
    if (done()) return true;
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    NSEvent* e = [NSApp nextEventMatchingMask:NSAnyEventMask
                                    untilDate:[NSDate dateWithTimeIntervalSinceNow:0.01]
                                       inMode:NSDefaultRunLoopMode
                                      dequeue:YES];
    if (e) [NSApp sendEvent:e];
    [pool release];
  }
  return done();
}

inline NSEvent* ZqMouseEvent(NSWindow* w, NSEventType type, NSPoint p, NSUInteger flags = 0, int clicks = 1,
                             CGFloat deltaY = 0)
{
  return [NSEvent mouseEventWithType:type
                            location:p
                       modifierFlags:flags
                           timestamp:0
                        windowNumber:[w windowNumber]
                             context:nil
                         eventNumber:0
                          clickCount:clicks
                            pressure:1
                        buttonNumber:0
                              deltaX:0
                              deltaY:deltaY
                              deltaZ:0];
}

// The view's pixels, top row first, read back from AppKit and packed as the
// editor's pixel values (alpha in the low byte, then red, green, blue).
inline std::vector<uint32_t> ZqReadBack(NSView* view)
{
  NSBitmapImageRep* rep = [view bitmapImageRepForCachingDisplayInRect:[view bounds]];
  [view cacheDisplayInRect:[view bounds] toBitmapImageRep:rep];
  std::vector<uint32_t> out;
  for (NSInteger y = 0; y < [rep pixelsHigh]; ++y)
    for (NSInteger x = 0; x < [rep pixelsWide]; ++x) {
      NSUInteger s[4] = {0, 0, 0, 255};
      [rep getPixel:s atX:x y:y];
      out.push_back(static_cast<uint32_t>(s[3] | s[0] << 8 | s[1] << 16 | s[2] << 24));
    }
  return out;
}
