// One screen update of the live editor against the floor, in one process on
// one X display (needs DISPLAY; scripts/bench-editor.sh runs it under Xvfb):
// the Drive knob turns through the host's control, the editor's redraw tick
// invalidates its rectangle, the window displays and flushes it and the X
// server has it (XSync); beside a plain XPutImage of a rectangle of the same
// size onto a window of the same display, also synced; and a bare sleep and
// wake-up at the editor's frame rate, the floor of an idle editor's load.
// Target: an update costs a small multiple of the floor, not a whole surface.
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "HostModule.h"
#include "ZarquelLayout.h"

#include <benchmark/benchmark.h>
#include <objc/runtime.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The knob's rectangle as the redraw tick invalidates it.
constexpr int kKnobSide = 97;

struct LiveEditor {
  HostModule module;
  ZqInstance* instance = nullptr;
  NSWindow* window = nil;
  NSView* view = nil;
  NSTimer* timer = nil;
  Display* display = nullptr;  // AppKit's own connection
  int32_t values[2] = {0, 0};
  std::string error;

  LiveEditor()
  {
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    [NSApplication sharedApplication];
    [NSApp finishLaunching];
    HostModule::Options o;
    o.tokenService = true;
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    if (!module.Load(ZQ_MODULE_PATH, o, &error) || module.R()->NewInstance(1, 44100, &instance) != ZqNoErr ||
        module.R()->GetViewRect(instance, &top, &left, &bottom, &right) != ZqNoErr) {
      if (error.empty()) error = "no instance";
      [pool release];
      return;
    }
    window = [[NSWindow alloc] initWithContentRect:NSMakeRect(40, 40, right - left, bottom - top)
                                         styleMask:NSTitledWindowMask
                                           backing:NSBackingStoreBuffered
                                             defer:NO];
    [window orderFront:nil];
    module.R()->SetCocoaView(instance, [window contentView]);
    view = [[[window contentView] subviews] lastObject];
    // The editor's own redraw timer, fired by hand rather than waited for.
    Ivar ivar = view ? class_getInstanceVariable([view class], "mTimer") : nullptr;
    timer = ivar ? object_getIvar(view, ivar) : nil;
    display = static_cast<Display*>([GSCurrentServer() serverDevice]);
    const int32_t control = ZqControlOfParam(ZarquelLayout::kDrive);
    module.R()->ContinuousToControl(instance, control, 2.0, &values[0]);
    module.R()->ContinuousToControl(instance, control, 5.0, &values[1]);
    if (!timer || !display) error = "no editor view, timer or display";
    [window display];
    XSync(display, False);
    [pool release];
  }
};

LiveEditor& TheEditor()
{
  static LiveEditor editor;
  return editor;
}

void BM_EditorKnobUpdate(benchmark::State& state)
{
  LiveEditor& e = TheEditor();
  if (!e.error.empty()) {
    state.SkipWithError(e.error.c_str());
    return;
  }
  const int32_t control = ZqControlOfParam(ZarquelLayout::kDrive);
  int i = 0;
  for (auto _ : state) {
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    e.module.R()->UpdateControlValue(e.instance, control, e.values[i++ & 1]);
    [e.view performSelector:@selector(onTimer:) withObject:e.timer];
    [e.window displayIfNeeded];
    [e.window flushWindow];
    XSync(e.display, False);
    [pool release];
  }
}
BENCHMARK(BM_EditorKnobUpdate)->MinTime(1.0);

void BM_XPutImageFloor(benchmark::State& state)
{
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    state.SkipWithError("no X display");
    return;
  }
  const int screen = DefaultScreen(d);
  Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 40, 40, GUI_WIDTH, GUI_HEIGHT, 0, 0, 0);
  XMapWindow(d, w);
  GC gc = XCreateGC(d, w, 0, nullptr);
  auto* pixels = static_cast<char*>(std::malloc(kKnobSide * kKnobSide * 4));
  std::memset(pixels, 0x5a, kKnobSide * kKnobSide * 4);
  XImage* image = XCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)),
                               ZPixmap, 0, pixels, kKnobSide, kKnobSide, 32, 0);
  XSync(d, False);
  static_assert(ZarquelLayout::kKnobs[0].paramIdx == ZarquelLayout::kDrive, "the Drive knob comes first");
  const ZarquelLayout::Knob& drive = ZarquelLayout::kKnobs[0];
  for (auto _ : state) {
    XPutImage(d, w, gc, image, 0, 0, drive.x, drive.y, kKnobSide, kKnobSide);
    XSync(d, False);
  }
  XDestroyImage(image);  // frees the pixels too
  XFreeGC(d, gc);
  XDestroyWindow(d, w);
  XCloseDisplay(d);
}
BENCHMARK(BM_XPutImageFloor)->MinTime(1.0);

// What any program pays to sleep and wake 25 times a second here, as the
// editor's redraw timer makes an idle editor do: the floor of its idle load.
void BM_WakeUpFloor(benchmark::State& state)
{
  for (auto _ : state) poll(nullptr, 0, 40);
}
BENCHMARK(BM_WakeUpFloor)->Iterations(25);

}  // namespace
