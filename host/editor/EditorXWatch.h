// The editor's window as X sees it, watched over a connection of its own:
// AppKit neither offers a window manager's close request nor notices the
// window destroyed through X. The watch offers the close request among the
// window's protocols, so that a window manager asks the window to close
// (AppKit then closes it as its close button does) instead of cutting the
// program's X connection, and closes the window when X destroys it. And
// AppKit's own connection: X's errors about the window once it is gone are
// quieted, and the connection lost is reported to the host.
//
// Threading: the host's main thread, which runs the application's loop.
#pragma once

#import <AppKit/AppKit.h>
#include <X11/Xlib.h>

// Watches the window from here until stop (or the window destroyed).
@interface ZarquelHostXWatch : NSObject <RunLoopEvents> {
@private
  NSWindow* mWindow;
  Display* mX;
  Window mXWindow;
}
- (id)initWithWindow:(NSWindow*)window;
- (void)stop;
@end

// From here to EndXErrorWatch, AppKit's X connection's errors and its loss
// go through the watch.
void BeginXErrorWatch();
void EndXErrorWatch();
