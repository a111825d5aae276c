// The stand-in host's AppKit window for the plug-in's editor: see
// EditorWindow.h. The window and its delegate, which runs the host's idle
// when the host wakes the loop; the application object, the log capture and
// the X watch have files of their own.
#include "EditorWindow.h"

#include "EditorApplication.h"
#include "EditorLog.h"
#include "EditorXWatch.h"

#import <AppKit/AppKit.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void SetError(char* error, size_t errorSize, const char* format, const char* what)
{
  if (error && errorSize > 0) std::snprintf(error, errorSize, format, what);
}

}  // namespace

// The window's delegate and the watcher of the host's wake-ups.
@interface ZarquelHostEditorWindow : NSObject <RunLoopEvents> {
@public
  const ZqEditorWindow* mHost;
  NSWindow* mWindow;
  bool mWatching;
  bool mViewOpen;
}
- (BOOL)application:(NSApplication*)app openFile:(NSString*)file;
- (void)idle:(id)sender;
- (void)watchWakeUps:(bool)on;
- (void)wokenUp;
- (void)windowWillClose:(NSNotification*)note;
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

// The host's wake-up pipe is readable.
- (void)receivedEvent:(void*)data type:(RunLoopEventType)type extra:(void*)extra forMode:(NSString*)mode
{
  (void)data;
  (void)type;
  (void)extra;
  (void)mode;
  [self wokenUp];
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
  BeginLogCapture(w);
  MakeApplication();
  CatchUncaughtExceptions();
  BeginXErrorWatch();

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
  ZarquelHostXWatch* xWatch = nil;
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
    xWatch = [[ZarquelHostXWatch alloc] initWithWindow:window];
    w->Shown(w->context);
    @try {
      [NSApp run];
    } @catch (NSException* e) {
      Fail(ExceptionText(e));
    }
  }

  [delegate watchWakeUps:false];
  [xWatch stop];
  [xWatch release];
  [window setDelegate:nil];
  [NSApp setDelegate:nil];
  [window close];
  [window release];
  [delegate release];
  [pool release];
  // The host's handlers go with the window.
  EndXErrorWatch();
  EndLogCapture();
  return result;
}
