// The stand-in host's AppKit window for the plug-in's editor: see
// EditorWindow.h.
#include "EditorWindow.h"

#import <AppKit/AppKit.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void SetError(char* error, size_t errorSize, const char* format, const char* what)
{
  if (error && errorSize > 0) std::snprintf(error, errorSize, format, what);
}

// The one window of the command, for the handlers that Xlib and Foundation
// call without a context.
const ZqEditorWindow* gHost = nullptr;
// The editor's window in X. It can be destroyed through X before the process
// hears of it; until then, and while it closes, AppKit draws to it and
// unmaps it, and the errors that earns say nothing new.
Window gXWindow = 0;
XErrorHandler gAppKitErrors = nullptr;
NSUncaughtExceptionHandler* gAppKitUncaught = nullptr;

int QuietAboutTheGoneWindow(Display* display, XErrorEvent* e)
{
  if (gXWindow && e->resourceid == gXWindow && (e->error_code == BadWindow || e->error_code == BadDrawable))
    return 0;
  return gAppKitErrors ? gAppKitErrors(display, e) : 0;
}

// One line of text, however many the source had.
std::string OneLine(NSString* text)
{
  std::string line = text ? [text UTF8String] : "";
  for (char& c : line)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return line;
}

std::string ExceptionText(NSException* e)
{
  return "the editor's window failed: " + OneLine([e name]) + ": " + OneLine([e reason]);
}

// GNUstep's log lines from the event loop's thread, each held until the
// loop's next turn: a failure that GNUstep logs and then raises is told once,
// in the failure's own line.
std::mutex gLogLock;
std::vector<std::string> gHeldLog;
NSLog_printf_handler* gAppKitLog = nullptr;

void WriteLog(const std::string& line)
{
  if (!line.empty()) (void)!write(STDERR_FILENO, line.data(), line.size());
}

// Prints what is held, but for what the failure's line says anyway.
void FlushLog(const std::string& failure)
{
  std::vector<std::string> held;
  {
    std::lock_guard<std::mutex> lock(gLogLock);
    held.swap(gHeldLog);
  }
  for (const std::string& line : held) {
    // GNUstep's lines open with the time and "name[pid:thread] ".
    const size_t text = line.find("] ");
    std::string said = line.substr(text == std::string::npos ? 0 : text + 2);
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    if (failure.empty() || said.empty() || failure.find(said) == std::string::npos) WriteLog(line);
  }
}

void ScheduleLogFlush();

void HoldLog(NSString* message)
{
  const std::string line = message ? [message UTF8String] : "";
  if (![NSThread isMainThread]) return WriteLog(line);
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(gLogLock);
    first = gHeldLog.empty();
    gHeldLog.push_back(line);
  }
  if (first) ScheduleLogFlush();
}

[[noreturn]] void Fail(const std::string& reason)
{
  FlushLog(reason);
  gHost->Failed(gHost->context, reason.c_str());
  std::abort();  // not reached: Failed ends the process
}

// Xlib ends the process once this returns; the host gets to save first.
int ConnectionLost(Display* display)
{
  char reason[256];
  std::snprintf(reason, sizeof reason, "the X connection to %s was lost", DisplayString(display));
  FlushLog("");
  gHost->Lost(gHost->context, reason);
  return 0;
}

// Foundation's own handler would show AppKit's critical-error panel and wait
// for a click on Abort.
void Uncaught(NSException* e) { Fail(ExceptionText(e)); }

// What a panel says: its title and its texts, in one line.
void CollectText(NSView* view, std::string& text)
{
  NSString* s = nil;
  if ([view isKindOfClass:[NSTextField class]]) s = [(NSTextField*)view stringValue];
  else if ([view isKindOfClass:[NSTextView class]]) s = [(NSTextView*)view string];
  if (s && [s length] > 0) text += (text.empty() ? "" : ": ") + OneLine(s);
  NSArray* subviews = [view subviews];
  for (NSUInteger i = 0; i < [subviews count]; ++i) CollectText([subviews objectAtIndex:i], text);
}

}  // namespace

@interface ZarquelHostLog : NSObject
+ (void)flush;
@end

@implementation ZarquelHostLog
+ (void)flush
{
  FlushLog("");
}
@end

namespace {
void ScheduleLogFlush()
{
  NSArray* modes = [NSArray
      arrayWithObjects:NSDefaultRunLoopMode, NSEventTrackingRunLoopMode, NSModalPanelRunLoopMode, nil];
  [ZarquelHostLog performSelector:@selector(flush) withObject:nil afterDelay:0 inModes:modes];
}
}  // namespace

// The command's application object. A modal panel would wait for a user who
// may not be there (the command runs in scripts and tests too): what it says
// goes to stderr and it is answered at once, as aborted.
@interface ZarquelHostApplication : NSApplication
@end

@implementation ZarquelHostApplication
// Where no window manager hands out the keyboard focus, GNUstep hands the
// first click on a fresh window its button-up before its button-down, and a
// title-bar button, tracking from the down, misses the click. Put back in
// order, the click counts.
- (void)sendEvent:(NSEvent*)event
{
  if ([event type] == NSLeftMouseUp) {
    NSEvent* down = [self nextEventMatchingMask:NSLeftMouseDownMask
                                      untilDate:[NSDate distantPast]
                                         inMode:NSDefaultRunLoopMode
                                        dequeue:NO];
    if (down && [down timestamp] <= [event timestamp] && [down window] == [event window]) {
      [self nextEventMatchingMask:NSLeftMouseDownMask
                        untilDate:[NSDate distantPast]
                           inMode:NSDefaultRunLoopMode
                          dequeue:YES];
      [self postEvent:event atStart:YES];
      event = down;
    }
  }
  [super sendEvent:event];
}

- (NSInteger)runModalForWindow:(NSWindow*)panel
{
  std::string text = OneLine([panel title]);
  CollectText([panel contentView], text);
  std::fprintf(stderr, "zarquel-host: warning: a panel was not shown: %s\n", text.c_str());
  return NSRunAbortedResponse;
}
@end

// The run loop modes the watched descriptors are watched in: the loop sleeps
// in the default mode, and a drag or a modal panel runs it in the others.
static NSString* const kWatchModes[] = {NSDefaultRunLoopMode, NSEventTrackingRunLoopMode,
                                        NSModalPanelRunLoopMode};

// The window's delegate and the watcher of the host's wake-ups; and the
// window as X sees it, over a connection of its own: AppKit neither offers a
// window manager's close request nor notices the window destroyed.
@interface ZarquelHostEditorWindow : NSObject <RunLoopEvents> {
@public
  const ZqEditorWindow* mHost;
  NSWindow* mWindow;
  bool mWatching;
  bool mViewOpen;
  Display* mX;
  Window mXWindow;
}
- (BOOL)application:(NSApplication*)app openFile:(NSString*)file;
- (void)idle:(id)sender;
- (void)watchWakeUps:(bool)on;
- (void)wokenUp;
- (void)xEvents;
- (void)windowWillClose:(NSNotification*)note;
- (void)watchX;
- (void)unwatchX;
@end

@implementation ZarquelHostEditorWindow
// AppKit here takes every word of the command line that is not an option for
// a document to open, and shows an alert for "editor"; the host's words are
// its own.
- (BOOL)application:(NSApplication*)app openFile:(NSString*)file
{
  (void)app;
  (void)file;
  return YES;
}

- (void)idle:(id)sender
{
  (void)sender;
  mHost->Idle(mHost->context);
  if (*mHost->closeAsked) [mWindow close];
}

- (void)watchWakeUps:(bool)on
{
  if (on == mWatching || mHost->wakeFd < 0) return;
  mWatching = on;
  NSRunLoop* loop = [NSRunLoop currentRunLoop];
  void* fd = reinterpret_cast<void*>(static_cast<intptr_t>(mHost->wakeFd));
  for (NSString* mode : kWatchModes) {
    if (on) [loop addEvent:fd type:ET_RDESC watcher:self forMode:mode];
    else [loop removeEvent:fd type:ET_RDESC forMode:mode all:YES];
  }
}

// The host has work: everything written so far is read first, so that what
// is posted meanwhile wakes the loop again.
- (void)wokenUp
{
  char drain[64];
  while (read(mHost->wakeFd, drain, sizeof drain) > 0) {}
  [self idle:nil];
}

- (void)windowWillClose:(NSNotification*)note
{
  (void)note;
  // The editor leaves while its parent view is still there.
  if (mViewOpen) mHost->Close(mHost->context);
  mViewOpen = false;
  [self watchWakeUps:false];
  [NSApp stop:nil];
  // stop: takes effect after the next event; this is it.
  NSEvent* wake = [NSEvent otherEventWithType:NSApplicationDefined
                                     location:NSZeroPoint
                                modifierFlags:0
                                    timestamp:0
                                 windowNumber:0
                                      context:nil
                                      subtype:0
                                        data1:0
                                        data2:0];
  [NSApp postEvent:wake atStart:NO];
}

// WM_DELETE_WINDOW among the window's protocols, so that a window manager
// asks it to close (AppKit then closes it as its close button does) instead
// of cutting the program's X connection.
- (void)offerDeleteWindow
{
  const Atom deleteWindow = XInternAtom(mX, "WM_DELETE_WINDOW", False);
  Atom* protocols = nullptr;
  int count = 0;
  XGetWMProtocols(mX, mXWindow, &protocols, &count);
  bool listed = false;
  for (int i = 0; i < count; ++i) listed = listed || protocols[i] == deleteWindow;
  if (!listed) {
    Atom* more = static_cast<Atom*>(std::calloc(static_cast<size_t>(count) + 1, sizeof(Atom)));
    for (int i = 0; i < count; ++i) more[i] = protocols[i];
    more[count] = deleteWindow;
    XSetWMProtocols(mX, mXWindow, more, count + 1);
    std::free(more);
  }
  if (protocols) XFree(protocols);
  XFlush(mX);
}

- (void)watchX
{
  mXWindow = static_cast<Window>(reinterpret_cast<uintptr_t>([mWindow windowRef]));
  gXWindow = mXWindow;
  mX = mXWindow ? XOpenDisplay(nullptr) : nullptr;
  if (!mX) return;
  // AppKit writes the protocols again when it changes the window: watched.
  XSelectInput(mX, mXWindow, StructureNotifyMask | PropertyChangeMask);
  [self offerDeleteWindow];
  NSRunLoop* loop = [NSRunLoop currentRunLoop];
  void* fd = reinterpret_cast<void*>(static_cast<intptr_t>(ConnectionNumber(mX)));
  for (NSString* mode : kWatchModes) [loop addEvent:fd type:ET_RDESC watcher:self forMode:mode];
}

- (void)unwatchX
{
  if (!mX) return;
  NSRunLoop* loop = [NSRunLoop currentRunLoop];
  void* fd = reinterpret_cast<void*>(static_cast<intptr_t>(ConnectionNumber(mX)));
  for (NSString* mode : kWatchModes) [loop removeEvent:fd type:ET_RDESC forMode:mode all:YES];
  XCloseDisplay(mX);
  mX = nullptr;
}

// One of the two watched descriptors is readable: the host's wake-up pipe,
// or the X connection of the window's own.
- (void)receivedEvent:(void*)data type:(RunLoopEventType)type extra:(void*)extra forMode:(NSString*)mode
{
  (void)type;
  (void)extra;
  (void)mode;
  if (static_cast<int>(reinterpret_cast<intptr_t>(data)) == mHost->wakeFd) [self wokenUp];
  else [self xEvents];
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
    [self unwatchX];
    [mWindow close];
  }
}
@end

extern "C" __attribute__((visibility("default"))) int ZqCheckEditorDisplay(char* error, size_t errorSize)
{
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    SetError(error, errorSize, "%s", "no X display to open the editor on: DISPLAY is not set");
    return -1;
  }
  Display* display = XOpenDisplay(name);
  if (!display) {
    SetError(error, errorSize, "cannot open the X display '%s' for the editor", name);
    return -1;
  }
  XCloseDisplay(display);
  return 0;
}

extern "C" __attribute__((visibility("default"))) int ZqRunEditorWindow(const ZqEditorWindow* w, char* error,
                                                                        size_t errorSize)
{
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  gHost = w;
  gAppKitLog = _NSLog_printf_handler;
  _NSLog_printf_handler = HoldLog;
  // No application icon window: the host is a command, not an application;
  // and a title bar of GNUstep's own where no window manager draws one.
  [[NSUserDefaults standardUserDefaults]
      registerDefaults:[NSDictionary dictionaryWithObjectsAndKeys:@"YES", @"GSSuppressAppIcon", @"NO",
                                                                  @"GSX11HandlesWindowDecorations", nil]];
  // The application object puts in interrupt handlers that end the program
  // at once; the host's own stay.
  const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
  struct sigaction host[5];
  for (int i = 0; i < 5; ++i) sigaction(kSignals[i], nullptr, &host[i]);
  [ZarquelHostApplication sharedApplication];
  for (int i = 0; i < 5; ++i) sigaction(kSignals[i], &host[i], nullptr);
  gAppKitUncaught = NSGetUncaughtExceptionHandler();
  NSSetUncaughtExceptionHandler(Uncaught);
  gAppKitErrors = XSetErrorHandler(QuietAboutTheGoneWindow);
  XSetIOErrorHandler(ConnectionLost);

  NSWindow* window = [[NSWindow alloc]
      initWithContentRect:NSMakeRect(0, 0, w->width, w->height)
                styleMask:NSTitledWindowMask | NSClosableWindowMask | NSMiniaturizableWindowMask
                  backing:NSBackingStoreBuffered
                    defer:NO];
  [window setReleasedWhenClosed:NO];
  // A plug-in's editor has one size: the window manager is told so through
  // the size hints (minimum equal to maximum) as well as the style.
  const NSSize editorSize = NSMakeSize(w->width, w->height);
  [window setContentMinSize:editorSize];
  [window setContentMaxSize:editorSize];
  NSString* title = w->title ? [NSString stringWithUTF8String:w->title] : nil;
  [window setTitle:title ? title : @"Plug-in"];
  [window center];

  ZarquelHostEditorWindow* delegate = [[ZarquelHostEditorWindow alloc] init];
  delegate->mHost = w;
  delegate->mWindow = window;
  [window setDelegate:delegate];
  [NSApp setDelegate:delegate];

  int result = 0;
  const int32_t opened = w->Open(w->context, [window contentView]);
  if (opened != 0) {
    char code[16];
    std::snprintf(code, sizeof code, "%d", static_cast<int>(opened));
    SetError(error, errorSize, "the plug-in's editor did not open (result %s)", code);
    result = -1;
  } else {
    delegate->mViewOpen = true;
    // The host's idle when it has work, not on a timer (the editor's own
    // timer redraws); what came before is still in the pipe and wakes the
    // loop's first pass.
    [delegate watchWakeUps:true];
    [window makeKeyAndOrderFront:nil];
    [delegate watchX];
    w->Shown(w->context);
    @try {
      [NSApp run];
    } @catch (NSException* e) {
      Fail(ExceptionText(e));
    }
  }

  [delegate watchWakeUps:false];
  [delegate unwatchX];
  [window setDelegate:nil];
  [NSApp setDelegate:nil];
  [window close];
  [window release];
  [delegate release];
  [pool release];
  // The host's handlers go with the window.
  XSetIOErrorHandler(nullptr);
  XSetErrorHandler(gAppKitErrors);
  gXWindow = 0;
  NSSetUncaughtExceptionHandler(gAppKitUncaught);
  _NSLog_printf_handler = gAppKitLog;
  FlushLog("");
  gHost = nullptr;
  return result;
}
