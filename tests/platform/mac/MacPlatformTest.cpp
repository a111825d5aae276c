// The stand-in Mac platform: the behaviour the window layer relies on.
#include "Carbon.h"
#include "CoreFoundation.h"
#include "MacStandIn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Names of handlers in the order they ran, shared by all the Handler records of one test.
struct Log {
  std::vector<std::string> calls;
};

// The script for one handler, passed as its user data: the status it returns, whether it first
// passes the event on with CallNextEventHandler, and the log it writes to.
struct Handler {
  const char* name;
  OSStatus status;
  bool callNext;
  Log* log;
};

// Logs before calling onward, so a handler that calls next appears ahead of the handlers it
// reached. It returns its own status whatever the rest of the chain answered, since the result of
// CallNextEventHandler is discarded.
OSStatus Record(EventHandlerCallRef call, EventRef event, void* user)
{
  Handler* h = static_cast<Handler*>(user);
  h->log->calls.push_back(h->name);
  if (h->callNext) CallNextEventHandler(call, event);
  return h->status;
}

class MacPlatform : public ::testing::Test {
protected:
  // The absolute checks in the tests, such as the number of host events and timer ticks starting
  // at 0.0, rely on this reset on both sides.
  void SetUp() override { MacResetPlatform(); }
  void TearDown() override { MacResetPlatform(); }

  // Rect is top, left, bottom, right, so the content sits at left 50, top 100 with the given width
  // and height; compositing is on unless other attributes are passed.
  WindowRef NewWindow(WindowAttributes attributes = kWindowCompositingAttribute, short w = 200, short h = 100)
  {
    const Rect content{100, 50, static_cast<short>(100 + h), static_cast<short>(50 + w)};
    WindowRef window = nullptr;
    EXPECT_EQ(CreateNewWindow(kDocumentWindowClass, attributes, &content, &window), noErr);
    return window;
  }

  // The pane is added to the window's content view, so its bounds are relative to the content
  // area; the hit-test and update tests count on that.
  ControlRef AddPane(WindowRef window, Rect bounds)
  {
    ControlRef pane = nullptr;
    EXPECT_EQ(CreateUserPaneControl(window, &bounds, 0, &pane), noErr);
    HIViewRef content = nullptr;
    EXPECT_EQ(HIViewFindByID(HIViewGetRoot(window), kHIViewWindowContentID, &content), noErr);
    EXPECT_EQ(HIViewAddSubview(content, pane), noErr);
    return pane;
  }
};

const EventTypeSpec kMouseDown{kEventClassMouse, kEventMouseDown};
const EventTypeSpec kMouseUp{kEventClassMouse, kEventMouseUp};

TEST_F(MacPlatform, HandlersRunNewestFirstFilteredByTypeThenParentsThenHost)
{
  WindowRef w = NewWindow();
  ControlRef pane = AddPane(w, Rect{0, 0, 50, 50});
  Log log;
  Handler older{"window-old", eventNotHandledErr, false, &log};
  Handler newer{"window-new", eventNotHandledErr, false, &log};
  Handler upOnly{"window-up", noErr, false, &log};
  Handler onPane{"pane", eventNotHandledErr, false, &log};
  // Handlers on one target are installed oldest first, and the log expects the newest to run
  // first.
  InstallEventHandler(GetWindowEventTarget(w), Record, 1, &kMouseDown, &older, nullptr);
  InstallEventHandler(GetWindowEventTarget(w), Record, 1, &kMouseDown, &newer, nullptr);
  InstallEventHandler(GetWindowEventTarget(w), Record, 1, &kMouseUp, &upOnly, nullptr);
  InstallEventHandler(GetControlEventTarget(pane), Record, 1, &kMouseDown, &onPane, nullptr);

  // Window events start at the window: the pane's handler is not in the chain.
  EXPECT_EQ(MacInjectMouse(w, kEventMouseDown, 10, 30), eventNotHandledErr);
  // Neither window handler handles mouse-down, so both run and the event reaches the host with its
  // location.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"window-new", "window-old"}));
  ASSERT_EQ(MacHostEvents().size(), 1u);
  EXPECT_EQ(MacHostEvents()[0].kind, kEventMouseDown);
  EXPECT_FLOAT_EQ(MacHostEvents()[0].location.y, 30);

  // A view's event climbs to its superviews and its window.
  log.calls.clear();
  EventRef e;
  CreateEvent(nullptr, kEventClassMouse, kEventMouseDown, 0, 0, &e);
  SendEventToEventTarget(e, GetControlEventTarget(pane));
  ReleaseEvent(e);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"pane", "window-new", "window-old"}));

  // A handled event stops the chain before the host.
  log.calls.clear();
  EXPECT_EQ(MacInjectMouse(w, kEventMouseUp, 10, 30), noErr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"window-up"}));
  // Both unhandled mouse-downs reached the host; the handled mouse-up adds none, so the count is
  // 2.
  EXPECT_EQ(MacHostEvents().size(), 2u);
}

TEST_F(MacPlatform, CallNextRunsTheRestOnceAndTheCallerDecides)
{
  WindowRef w = NewWindow();
  Log log;
  Handler first{"first", noErr, true, &log};
  Handler second{"second", eventNotHandledErr, false, &log};
  // Installed in reverse, so first runs before second. Second leaves the event unhandled, and the
  // host gets it through CallNextEventHandler; because first then returns noErr, dispatch does not
  // hand it to the host again.
  InstallEventHandler(GetWindowEventTarget(w), Record, 1, &kMouseDown, &second, nullptr);
  InstallEventHandler(GetWindowEventTarget(w), Record, 1, &kMouseDown, &first, nullptr);
  EXPECT_EQ(MacInjectMouse(w, kEventMouseDown, 1, 1), noErr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(MacHostEvents().size(), 1u);  // reached through CallNextEventHandler, once
}

// user points at the handler ref that InstallEventHandler filled in, which lets the handler remove
// itself.
OSStatus RemoveSelf(EventHandlerCallRef, EventRef, void* user)
{
  EventHandlerRef* self = static_cast<EventHandlerRef*>(user);
  EXPECT_EQ(RemoveEventHandler(*self), noErr);
  return eventNotHandledErr;
}

TEST_F(MacPlatform, AHandlerMayRemoveItselfWhileRunning)
{
  WindowRef w = NewWindow();
  EventHandlerRef self = nullptr;
  // self is both the user data and the out parameter, so the handler finds its own ref when it
  // runs.
  InstallEventHandler(GetWindowEventTarget(w), RemoveSelf, 1, &kMouseDown, &self, &self);
  EXPECT_EQ(MacInjectMouse(w, kEventMouseDown, 1, 1), eventNotHandledErr);
  // Removal during dispatch takes effect at once: no handler is left alive.
  EXPECT_EQ(MacCountLiveObjects().handlers, 0);
  EXPECT_EQ(MacInjectMouse(w, kEventMouseDown, 1, 1), eventNotHandledErr);
  EXPECT_EQ(MacHostEvents().size(), 2u);
  // A second removal of the same ref reports paramErr.
  EXPECT_EQ(RemoveEventHandler(self), paramErr);
}

TEST_F(MacPlatform, HitTestFindsTheDeepestVisibleViewBelowTheTitleBar)
{
  WindowRef w = NewWindow();
  ControlRef pane = AddPane(w, Rect{10, 20, 60, 120});  // content x 20..120, y 10..60
  ControlRef field = nullptr;
  const Rect fieldBounds{5, 5, 25, 55};
  CreateEditUnicodeTextControl(nullptr, &fieldBounds, nullptr, false, nullptr, &field);
  ASSERT_EQ(HIViewAddSubview(pane, field), noErr);

  // Window mouse locations include the 22-pixel title bar, so content y is y minus 22. The field
  // covers content x 25 to 74 and y 15 to 34, with its right and bottom edges exclusive; content y
  // 9 lies above the pane's top at 10.
  struct Case {
    float x, y;
    HIViewRef expected;
    OSStatus status;
  } cases[] = {
      {25, 22 + 15, field, noErr},      // field's top-left corner
      {74, 22 + 34, field, noErr},      // field's last pixel
      {75, 22 + 15, pane, noErr},       // just right of the field
      {25, 22 + 9, nullptr, paramErr},  // above the pane (the title bar counts)
  };
  for (const Case& c : cases) {
    EventRef e;
    CreateEvent(nullptr, kEventClassMouse, kEventMouseDown, 0, 0, &e);
    const HIPoint where{c.x, c.y};
    SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof where, &where);
    HIViewRef hit = nullptr;
    // Asked of the pane, it returns the deepest view under the point; outside the pane it fails
    // with paramErr and leaves hit null.
    EXPECT_EQ(HIViewGetViewForMouseEvent(pane, e, &hit), c.status) << c.x << "," << c.y;
    EXPECT_EQ(hit, c.expected) << c.x << "," << c.y;
    ReleaseEvent(e);
  }
  // A hidden field is skipped, so the same top-left point now hits the pane.
  HIViewSetVisible(field, false);
  EventRef e;
  CreateEvent(nullptr, kEventClassMouse, kEventMouseDown, 0, 0, &e);
  const HIPoint where{25, 22 + 15};
  SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof where, &where);
  HIViewRef hit = nullptr;
  EXPECT_EQ(HIViewGetViewForMouseEvent(pane, e, &hit), noErr);
  EXPECT_EQ(hit, pane);
  ReleaseEvent(e);
}

void CountTick(EventLoopTimerRef, void* user)
{
  static_cast<std::vector<double>*>(user)->push_back(MacNow());
}

TEST_F(MacPlatform, TimersFireOnTheVirtualClockUntilRemoved)
{
  std::vector<double> ticks;
  EventLoopTimerRef timer = nullptr;
  // No initial delay and an interval of 1/25 s: over 100 ms of virtual time it fires at 0, 0.04
  // and 0.08, and not at 0.12. The exact double comparison relies on MacNow giving those same
  // values.
  ASSERT_EQ(
      InstallEventLoopTimer(GetMainEventLoop(), 0, kEventDurationSecond / 25, CountTick, &ticks, &timer),
      noErr);
  EXPECT_TRUE(ticks.empty());  // nothing runs outside the loop
  MacRunEventLoop(100);
  EXPECT_EQ(ticks, (std::vector<double>{0.0, 0.04, 0.08}));
  EXPECT_EQ(RemoveEventLoopTimer(timer), noErr);
  // After removal, another 100 ms adds no ticks.
  MacRunEventLoop(100);
  EXPECT_EQ(ticks.size(), 3u);
  EXPECT_EQ(MacCountLiveObjects().timers, 0);
}

TEST_F(MacPlatform, ImagesDrawUprightThroughAFlippedTransformAndStateRestores)
{
  // Source: a 2 by 2 bitmap context whose top row is 1, 2 and bottom row 3, 4.
  uint32_t src[4] = {1, 2, 3, 4};
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  // 8 bits per component and 8 bytes per row make one uint32_t per pixel, two per row, with the
  // top row first in memory.
  CGContextRef srcContext = CGBitmapContextCreate(src, 2, 2, 8, 8, rgb, kCGImageAlphaFirst);
  CGImageRef image = CGBitmapContextCreateImage(srcContext);
  ASSERT_NE(image, nullptr);

  // A top-down (view-like) destination: flipping it makes y grow upward from
  // the bottom edge, and the image lands upright.
  uint32_t dst[12] = {};
  CGContextRef view = MacCGCreateWindowContext(dst, 3, 4, 3, CGAffineTransform{1, 0, 0, 1, 0, 0}, 0, 0, 3, 4);
  CGContextSaveGState(view);
  CGContextTranslateCTM(view, 0, 4);
  CGContextScaleCTM(view, 1, -1);
  CGContextDrawImage(view, CGRectMake(1, 0, 2, 2), image);
  // Restore undoes both the translation and the flip, so the CTM's d is back to 1 and no saved
  // state remains.
  CGContextRestoreGState(view);
  EXPECT_EQ(CGContextGetCTM(view).d, 1);
  EXPECT_EQ(MacCGSavedStateDepth(view), 0);
  // dst is 3 wide and 4 high; the rectangle at x 1, y 0 in the flipped space covers columns 1 and
  // 2 of the bottom two rows, with 1, 2 above 3, 4.
  const uint32_t expected[12] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 3, 4};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(dst[i], expected[i]) << i;

  // The bitmap context itself is y-up: the same rectangle at the origin puts
  // the image in its bottom rows, upright.
  uint32_t bitmap[8] = {};
  // 2 by 4 pixels; memory row 0 is the top, so an image drawn at y 0 fills the last two rows.
  CGContextRef b = CGBitmapContextCreate(bitmap, 2, 4, 8, 8, rgb, kCGImageAlphaFirst);
  CGContextDrawImage(b, CGRectMake(0, 0, 2, 2), image);
  const uint32_t expectedBitmap[8] = {0, 0, 0, 0, 1, 2, 3, 4};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bitmap[i], expectedBitmap[i]) << i;

  CGContextRelease(b);
  CGContextRelease(view);
  CGImageRelease(image);
  CGContextRelease(srcContext);
  CGColorSpaceRelease(rgb);
}

TEST_F(MacPlatform, PointerEventHoldsWhereTheCursorWasWhenItWasMade)
{
  const CGDirectDisplayID display = CGMainDisplayID();
  ASSERT_EQ(CGDisplayMoveCursorToPoint(display, CGPoint{300, 200}), kCGErrorSuccess);
  // The event takes the cursor location when it is created, so moving the cursor afterwards leaves
  // before at 300, 200.
  CGEventRef before = CGEventCreate(nullptr);
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(CGDisplayMoveCursorToPoint(display, CGPoint{310, 20}), kCGErrorSuccess);

  // Where the pointer is, origin at the top-left, whether or not the cursor
  // calls work.
  MacMainDisplay().failCursorCalls = true;
  CGEventRef after = CGEventCreate(nullptr);
  const CGPoint was = CGEventGetLocation(before), is = CGEventGetLocation(after);
  EXPECT_EQ(was.x, 300);
  EXPECT_EQ(was.y, 200);
  EXPECT_EQ(is.x, 310);
  EXPECT_EQ(is.y, 20);
  // A null event gives the origin rather than failing.
  EXPECT_EQ(CGEventGetLocation(nullptr).x, 0);

  // Created events start with a retain count of 1.
  EXPECT_EQ(CFGetRetainCount(after), 1);
  CFRelease(before);  // released as any CoreFoundation object; a leak shows under the sanitizers
  CFRelease(after);
}

// Draws a 2 by 2 image of 7s scaled over the pane's full 40 by 30 bounds in the context the draw
// event carries, leaving it to the update to clip the drawing to the dirty area.
OSStatus PaintWhole(EventHandlerCallRef, EventRef event, void*)
{
  CGContextRef context = nullptr;
  GetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof context, nullptr,
                    &context);
  uint32_t px[4] = {7, 7, 7, 7};
  CGContextRef src = CGBitmapContextCreate(px, 2, 2, 8, 8, nullptr, 0);
  CGImageRef image = CGBitmapContextCreateImage(src);
  CGContextDrawImage(context, CGRectMake(0, 0, 40, 30), image);  // whole pane, scaled
  CGImageRelease(image);
  CGContextRelease(src);
  return noErr;
}

TEST_F(MacPlatform, CompositedUpdateDrawsOnlyWhatNeedsDisplayAtTheViewsPlace)
{
  WindowRef w = NewWindow();
  ControlRef pane = AddPane(w, Rect{10, 20, 40, 60});  // 40 by 30 at content (20, 10)
  const EventTypeSpec draw{kEventClassControl, kEventControlDraw};
  InstallEventHandler(GetControlEventTarget(pane), PaintWhole, 1, &draw, nullptr, nullptr);
  // Nothing is marked dirty yet, so the update returns 0; once the pane is marked it returns 1.
  EXPECT_EQ(MacUpdateWindow(w), 0);

  const HIRect dirty = CGRectMake(5, 5, 10, 10);
  // The area is in pane coordinates: x and y 5 to 14.
  HIViewSetNeedsDisplayInRect(pane, &dirty, true);
  EXPECT_EQ(MacUpdateWindow(w), 1);
  EXPECT_FALSE(MacViewNeedsDisplay(pane, nullptr));
  int width = 0, height = 0;
  const std::vector<uint32_t>& px = MacWindowPixels(w, &width, &height);
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * width + x]; };
  // Window pixels include the 22-pixel title bar, so pane point (5, 5) lands at window (20 + 5, 22
  // + 10 + 5); column 15 and column 4 lie just outside the area.
  const int top = 22 + 10, left = 20;
  EXPECT_EQ(at(left + 5, top + 5), 7u);
  EXPECT_EQ(at(left + 14, top + 14), 7u);
  EXPECT_EQ(at(left + 15, top + 5), 0u);  // clipped to the area
  EXPECT_EQ(at(left + 4, top + 5), 0u);
  ASSERT_EQ(MacDrawLog().size(), 1u);
  EXPECT_EQ(MacDrawLog()[0].area.left, 5);
  // The area is logged in pane coordinates: left 5 and bottom 5 + 10 = 15.
  EXPECT_EQ(MacDrawLog()[0].area.bottom, 15);
}

TEST_F(MacPlatform, PortContextStartsAtTheContentsBottomLeft)
{
  // No compositing, width 4 and height 3.
  WindowRef w = NewWindow(kWindowNoAttributes, 4, 3);
  CGContextRef context = nullptr;
  ASSERT_EQ(QDBeginCGContext(GetWindowPort(w), &context), noErr);
  uint32_t px[1] = {9};
  CGContextRef src = CGBitmapContextCreate(px, 1, 1, 8, 4, nullptr, 0);
  CGImageRef image = CGBitmapContextCreateImage(src);
  CGContextDrawImage(context, CGRectMake(0, 0, 1, 1), image);
  EXPECT_EQ(QDEndCGContext(GetWindowPort(w), &context), noErr);
  int width = 0, height = 0;
  const std::vector<uint32_t>& pixels = MacWindowPixels(w, &width, &height);
  EXPECT_EQ(height, 22 + 3);
  // The window pixels hold the title bar as well as the content, so they are 22 + 3 rows high, and
  // the last row starts at (height - 1) * width.
  EXPECT_EQ(pixels[static_cast<size_t>(height - 1) * width], 9u);
  CGImageRelease(image);
  CGContextRelease(src);
}

// Returns noErr for digits, which stops the key before default editing, so they never reach the
// text; any other key goes unhandled and is edited.
OSStatus RejectDigits(EventHandlerCallRef, EventRef event, void*)
{
  char c = 0;
  GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &c);
  return (c >= '0' && c <= '9') ? OSStatus{noErr} : eventNotHandledErr;
}

TEST_F(MacPlatform, TextFieldKeysReachHandlersFirstThenDefaultEditing)
{
  WindowRef w = NewWindow();
  ControlRef pane = AddPane(w, Rect{0, 0, 50, 100});
  ControlRef field = nullptr;
  const Rect bounds{0, 0, 20, 80};
  CreateEditUnicodeTextControl(nullptr, &bounds, nullptr, false, nullptr, &field);
  HIViewAddSubview(pane, field);
  const EventTypeSpec keys[] = {{kEventClassKeyboard, kEventRawKeyDown},
                                {kEventClassKeyboard, kEventRawKeyRepeat}};
  // One call installs the handler for both raw key down and key repeat.
  InstallEventHandler(GetControlEventTarget(field), RejectDigits, 2, keys, nullptr, nullptr);
  HIViewAdvanceFocus(pane, 0);
  ControlRef focus = nullptr;
  GetKeyboardFocus(w, &focus);
  ASSERT_EQ(focus, field);

  // The 1 is consumed by RejectDigits, leaving abc.
  for (char c : std::string("ab1c")) MacInjectKey(w, c, 0);
  EXPECT_EQ(MacEditTextUtf8(field), "abc");
  // Typing replaces the selection; backspace deletes before the caret.
  const ControlEditTextSelectionRec sel{0, 2};
  SetControlData(field, kControlEditTextPart, kControlEditTextSelectionTag, sizeof sel, &sel);
  MacInjectKey(w, 'x', 0);
  MacInjectKey(w, 8, 51);
  MacInjectKey(w, 'y', 0);
  EXPECT_EQ(MacEditTextUtf8(field), "yc");
  // Every key was taken by the field or its handler, so none reached the host.
  EXPECT_TRUE(MacHostEvents().empty());

  // Removed from its superview, the field is released and loses the focus.
  EXPECT_EQ(HIViewRemoveFromSuperview(field), noErr);
  GetKeyboardFocus(w, &focus);
  EXPECT_EQ(focus, nullptr);
  EXPECT_EQ(MacCountLiveObjects().controls, 3);  // root, content view, pane
}

}  // namespace
