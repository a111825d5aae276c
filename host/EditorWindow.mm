// The editor command: see EditorWindow.h.
#include "EditorWindow.h"

#include "HostError.h"
#include "PlugInstance.h"
#include "SafeOutput.h"

#import <AppKit/AppKit.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

volatile std::sig_atomic_t gCloseAsked = 0;
struct sigaction gPrevious[3];
constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// The first interrupt closes the window as the user would, so the state is
// saved; a second one does what it does elsewhere in the host.
void AskClose(int sig)
{
  if (!gCloseAsked) {
    gCloseAsked = 1;
    return;
  }
  for (int i = 0; i < 3; ++i)
    if (kSignals[i] == sig) sigaction(sig, &gPrevious[i], nullptr);
  raise(sig);
}

void InterruptsCloseTheWindow()
{
  struct sigaction sa {};
  sa.sa_handler = AskClose;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, &gPrevious[i]);
}

std::string PlugInName(const HostModule& module)
{
  ZqPlugInInfo info;
  if (module.R()->GetPlugInInfo(&info) != ZqNoErr) return "Plug-in";
  return FirstName(info.plugInNames);
}

}  // namespace

// The window's delegate and the host's idle timer: control tokens back to the
// plug-in as the host's updates, the library's idle, interrupts.
@interface ZarquelHostEditorWindow : NSObject {
@public
  HostModule* mModule;
  Instance* mInstance;
  NSWindow* mWindow;
  NSTimer* mTimer;
  bool mViewOpen;
}
- (BOOL)application:(NSApplication*)app openFile:(NSString*)file;
- (void)idle:(NSTimer*)timer;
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

- (void)idle:(NSTimer*)timer
{
  (void)timer;
  mModule->DeliverTokens(mInstance->Get());
  mModule->R()->DoIdle(mInstance->Get());
  if (gCloseAsked) [mWindow close];
}

- (void)windowWillClose:(NSNotification*)note
{
  (void)note;
  // The editor leaves while its parent view is still there.
  if (mViewOpen) mModule->R()->SetCocoaView(mInstance->Get(), nullptr);
  mViewOpen = false;
  [mTimer invalidate];
  mTimer = nil;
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
@end

std::string EditorDisplay()
{
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) Fail("no X display to open the editor on: DISPLAY is not set");
  Display* display = XOpenDisplay(name);
  if (!display) Fail(std::string("cannot open the X display '") + name + "' for the editor");
  XCloseDisplay(display);
  return name;
}

int RunEditor(HostModule& module, const RenderArgs& a, const std::string& display)
{
  Instance inst(module, EffectTypeFor(module, 2), 44100);
  if (!a.stateIn.empty()) inst.RestoreState(a.stateIn);
  std::vector<Setting> settings;
  for (const std::string& s : a.sets) settings.push_back(inst.ParseSetting(s));
  inst.Apply(settings);
  module.DeliverTokens(inst.Get());

  int16_t top = 0, left = 0, bottom = 0, right = 0;
  if (inst.R()->GetViewRect(inst.Get(), &top, &left, &bottom, &right) != ZqNoErr || right <= left ||
      bottom <= top)
    Fail("the plug-in has no editor");
  // The state file's place is claimed before the window opens, so a bad path
  // costs no editing.
  std::unique_ptr<TempFile> state;
  if (!a.stateOut.empty()) state = std::make_unique<TempFile>(a.stateOut);

  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  // No application icon window: the host is a command, not an application.
  [[NSUserDefaults standardUserDefaults]
      registerDefaults:[NSDictionary dictionaryWithObjectsAndKeys:@"YES", @"GSSuppressAppIcon", @"NO",
                                                                  @"GSX11HandlesWindowDecorations", nil]];
  [NSApplication sharedApplication];

  const NSRect content = NSMakeRect(0, 0, right - left, bottom - top);
  NSWindow* window = [[NSWindow alloc]
      initWithContentRect:content
                styleMask:NSTitledWindowMask | NSClosableWindowMask | NSMiniaturizableWindowMask
                  backing:NSBackingStoreBuffered
                    defer:NO];
  [window setReleasedWhenClosed:NO];
  [window setTitle:[NSString stringWithUTF8String:PlugInName(module).c_str()]];
  [window center];

  ZarquelHostEditorWindow* host = [[ZarquelHostEditorWindow alloc] init];
  host->mModule = &module;
  host->mInstance = &inst;
  host->mWindow = window;
  [window setDelegate:host];
  [NSApp setDelegate:host];

  const int32_t opened = inst.R()->SetCocoaView(inst.Get(), [window contentView]);
  if (opened != ZqNoErr) Fail("the plug-in's editor did not open (" + Describe(opened) + ")");
  host->mViewOpen = true;

  // The host's idle, as often as a host's: the editor's own timer redraws.
  host->mTimer = [NSTimer timerWithTimeInterval:0.02
                                         target:host
                                       selector:@selector(idle:)
                                       userInfo:nil
                                        repeats:YES];
  // This run loop fires a timer only in the modes it is added to by name.
  NSRunLoop* loop = [NSRunLoop currentRunLoop];
  [loop addTimer:host->mTimer forMode:NSDefaultRunLoopMode];
  [loop addTimer:host->mTimer forMode:NSEventTrackingRunLoopMode];
  [loop addTimer:host->mTimer forMode:NSModalPanelRunLoopMode];

  InterruptsCloseTheWindow();
  [window makeKeyAndOrderFront:nil];
  std::printf("Editor open on display %s: close its window%s to finish\n", display.c_str(),
              state ? " (or interrupt) to save the state and" : " (or interrupt)");
  std::fflush(stdout);
  [NSApp run];

  [window setDelegate:nil];
  [NSApp setDelegate:nil];
  [window release];
  [host release];
  [pool release];

  module.DeliverTokens(inst.Get());
  if (state) {
    const std::vector<unsigned char> chunk = inst.SaveState();
    state->Write(chunk.data(), chunk.size());
    state->Commit();
    std::printf("State saved to %s (%zu bytes)\n", a.stateOut.c_str(), chunk.size());
  }
  return 0;
}
