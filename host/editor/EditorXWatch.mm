// The editor's window as X sees it: see EditorXWatch.h.
#include "EditorXWatch.h"

#include "EditorApplication.h"
#include "EditorLog.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The editor's window in X. It can be destroyed through X before the process
// hears of it; until then, and while it closes, AppKit draws to it and
// unmaps it, and the errors that earns say nothing new.
Window gXWindow = 0;
XErrorHandler gAppKitErrors = nullptr;

int QuietAboutTheGoneWindow(Display* display, XErrorEvent* e)
{
  if (gXWindow && e->resourceid == gXWindow && (e->error_code == BadWindow || e->error_code == BadDrawable))
    return 0;
  return gAppKitErrors ? gAppKitErrors(display, e) : 0;
}

// Xlib ends the process once this returns; the host gets to save first.
int ConnectionLost(Display* display)
{
  char reason[256];
  std::snprintf(reason, sizeof reason, "the X connection to %s was lost", DisplayString(display));
  ReportLost(reason);
  return 0;
}

}  // namespace

void BeginXErrorWatch()
{
  gAppKitErrors = XSetErrorHandler(QuietAboutTheGoneWindow);
  XSetIOErrorHandler(ConnectionLost);
}

void EndXErrorWatch()
{
  XSetIOErrorHandler(nullptr);
  XSetErrorHandler(gAppKitErrors);
  gXWindow = 0;
}

@implementation ZarquelHostXWatch
// WM_DELETE_WINDOW among the window's protocols.
- (void)offerDeleteWindow
{
  const Atom deleteWindow = XInternAtom(mX, "WM_DELETE_WINDOW", False);
  Atom* protocols = nullptr;
  int count = 0;
  XGetWMProtocols(mX, mXWindow, &protocols, &count);
  bool listed = false;
  for (int i = 0; i < count; ++i) listed = listed || protocols[i] == deleteWindow;
  if (!listed) {
    std::vector<Atom> more(protocols, protocols + count);
    more.push_back(deleteWindow);
    XSetWMProtocols(mX, mXWindow, more.data(), count + 1);
  }
  if (protocols) XFree(protocols);
  XFlush(mX);
}

- (void)stop
{
  if (!mX) return;
  NSRunLoop* loop = [NSRunLoop currentRunLoop];
  void* fd = reinterpret_cast<void*>(static_cast<intptr_t>(ConnectionNumber(mX)));
  for (NSString* mode : kWatchModes) [loop removeEvent:fd type:ET_RDESC forMode:mode all:YES];
  XCloseDisplay(mX);
  mX = nullptr;
}

- (void)xEvents
{
  const Atom wmProtocols = XInternAtom(mX, "WM_PROTOCOLS", False);
  bool gone = false;
  while (mX && XPending(mX) > 0) {
    XEvent e;
    XNextEvent(mX, &e);
    if (e.type == DestroyNotify && e.xdestroywindow.window == mXWindow) gone = true;
    if (e.type == PropertyNotify && e.xproperty.atom == wmProtocols &&
        e.xproperty.state == PropertyNewValue && !gone)
      [self offerDeleteWindow];
  }
  if (gone) {
    // Closed as its close button closes it; the editor leaves a view that
    // still exists in AppKit.
    [self stop];
    [mWindow close];
  }
}

// The window's X connection is readable.
- (void)receivedEvent:(void*)data type:(RunLoopEventType)type extra:(void*)extra forMode:(NSString*)mode
{
  (void)data;
  (void)type;
  (void)extra;
  (void)mode;
  [self xEvents];
}

- (id)initWithWindow:(NSWindow*)window
{
  self = [super init];
  if (!self) return nil;
  mWindow = window;
  mXWindow = static_cast<Window>(reinterpret_cast<uintptr_t>([mWindow windowRef]));
  gXWindow = mXWindow;
  mX = mXWindow ? XOpenDisplay(nullptr) : nullptr;
  if (!mX) return self;
  // AppKit writes the protocols again when it changes the window: watched.
  XSelectInput(mX, mXWindow, StructureNotifyMask | PropertyChangeMask);
  [self offerDeleteWindow];
  NSRunLoop* loop = [NSRunLoop currentRunLoop];
  void* fd = reinterpret_cast<void*>(static_cast<intptr_t>(ConnectionNumber(mX)));
  for (NSString* mode : kWatchModes) [loop addEvent:fd type:ET_RDESC watcher:self forMode:mode];
  return self;
}

- (void)dealloc
{
  [self stop];
  [super dealloc];
}
@end
