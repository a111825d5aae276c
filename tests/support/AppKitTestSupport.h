// What every test on a real AppKit window needs (label xvfb): the one
// application object, made and never run; a pump that runs the event loop
// until a condition holds; mouse events built with NSEvent's constructors,
// to deliver through a window's sendEvent:.
#pragma once

#import <AppKit/AppKit.h>

#include <functional>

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
