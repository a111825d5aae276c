// Shared pieces of the Cocoa view's tests, which run on a private X display
// (label xvfb): an editor of 200 by 150 with a background, a recording spy
// control and a knob bound to a parameter; key events; the application, pump
// and mouse events shared with the other AppKit tests.
#pragma once

#import "IGraphicsCocoa.h"

#include "IControl.h"
#include "IGraphicsMac.h"
#include "MacFoundation.h"
#include "MacStandIn.h"
#include "framework/mac/MacFixture.h"
#include "support/AppKitTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

// A knob that paints its value as a grey level and counts its draws.
class PaintedKnob : public IKnobControl {
public:
  PaintedKnob(IFxBase* plug, const IRECT& r, int paramIdx, int* draws)
    : IKnobControl(plug, r, paramIdx), mDraws(draws)
  {
  }
  bool Draw(IGraphics* g) override
  {
    ++*mDraws;
    const IRECT& r = GetRECT();
    const unsigned level = static_cast<unsigned>(GetValue() * 255.0) & 0xFFu;
    PIX_FillRect(g->GetDrawBitmap(), r.left, r.top, r.right, r.bottom,
                 0xFFu | level << 8 | level << 16 | level << 24, 1.0f, PIX_BLIT_COPY);
    return true;
  }

private:
  int* mDraws;
};

class CocoaTest : public ::testing::Test {
protected:
  static constexpr int kW = 200, kH = 150;
  static constexpr int kKnobParam = 2;
  static const IRECT kSpyRect;   // (10, 10, 50, 50), parameter 3
  static const IRECT kKnobRect;  // (100, 60, 140, 100), parameter 2
  // and a second knob at (150, 110, 190, 140), parameter 4

  static void SetUpTestSuite() { ZqMakeTestApplication(); }

  void SetUp() override
  {
    mPool = [[NSAutoreleasePool alloc] init];
    MacResetPlatform();
    mPlug = std::make_unique<RecordingPlug>();
    mEditor = new IGraphicsMac(mPlug.get(), kW, kH, 0);
    Populate(mEditor, &mInput, &mKnobDraws, &mOtherDraws);
    mPlug->AttachGraphics(mEditor);
  }

  void TearDown() override
  {
    mPlug.reset();  // deletes the editor, which closes its view
    for (NSUInteger i = 0; i < [mWindows count]; ++i) [[mWindows objectAtIndex:i] close];
    [mWindows release];
    mWindows = nil;
    MacResetPlatform();
    [mPool release];
  }

  static void Populate(IGraphics* g, std::vector<InputRecord>* log, int* knobDraws, int* otherDraws)
  {
    IFxBase* plug = g->GetPlug();
    g->AttachControl(new SpyControl(plug, IRECT(0, 0, kW, kH), -1, kBackColour, log));
    g->AttachControl(new SpyControl(plug, kSpyRect, 3, kKnobColour, log));
    g->AttachControl(new PaintedKnob(plug, kKnobRect, kKnobParam, knobDraws));
    g->AttachControl(new PaintedKnob(plug, IRECT(150, 110, 190, 140), 4, otherDraws));
  }

  // A plain borderless window of the editor's size on screen.
  NSWindow* NewWindow()
  {
    NSWindow* w = [[NSWindow alloc] initWithContentRect:NSMakeRect(50, 50, kW, kH)
                                              styleMask:NSBorderlessWindowMask
                                                backing:NSBackingStoreBuffered
                                                  defer:NO];
    [w setReleasedWhenClosed:NO];
    if (!mWindows) mWindows = [[NSMutableArray alloc] init];
    [mWindows addObject:w];
    [w release];
    [w orderFront:nil];
    return w;
  }

  // The editor opened in a new window's content view.
  IGraphicsCocoa* OpenInWindow()
  {
    NSWindow* w = NewWindow();
    auto* view = static_cast<IGraphicsCocoa*>(mEditor->OpenWindow([w contentView]));
    [w display];
    return view;
  }

  static bool PumpUntil(const std::function<bool()>& done, int cap = 2000) { return ZqPumpUntil(done, cap); }

  // Empties the event queue of what is there now.
  static void Drain()
  {
    for (;;) {
      NSEvent* e = [NSApp nextEventMatchingMask:NSAnyEventMask
                                      untilDate:[NSDate distantPast]
                                         inMode:NSDefaultRunLoopMode
                                        dequeue:YES];
      if (!e) return;
      [NSApp sendEvent:e];
    }
  }

  // The window position of the centre of editor pixel (x, y).
  static NSPoint PixelCentre(int x, int y) { return NSMakePoint(x + 0.5, kH - y - 0.5); }

  static NSEvent* Mouse(NSWindow* w, NSEventType type, NSPoint p, NSUInteger flags = 0, int clicks = 1,
                        CGFloat deltaY = 0)
  {
    return ZqMouseEvent(w, type, p, flags, clicks, deltaY);
  }

  static NSEvent* Key(NSWindow* w, NSString* chars, unsigned short code)
  {
    return [NSEvent keyEventWithType:NSKeyDown
                            location:NSZeroPoint
                       modifierFlags:0
                           timestamp:0
                        windowNumber:[w windowNumber]
                             context:nil
                          characters:chars
         charactersIgnoringModifiers:chars
                           isARepeat:NO
                             keyCode:code];
  }

  NSAutoreleasePool* mPool = nil;
  std::unique_ptr<RecordingPlug> mPlug;
  IGraphicsMac* mEditor = nullptr;  // owned by the plug
  std::vector<InputRecord> mInput;
  int mKnobDraws = 0, mOtherDraws = 0;
  NSMutableArray* mWindows = nil;
};

inline const IRECT CocoaTest::kSpyRect(10, 10, 50, 50);
inline const IRECT CocoaTest::kKnobRect(100, 60, 140, 100);
