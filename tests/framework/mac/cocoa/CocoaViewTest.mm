// The editor in an AppKit view on a real X display: the pixels shown, the
// pointer mapping, mouse, wheel and key input, the redraw timer, and closing.
#include "CocoaFixture.h"

#include "IGraphicsHeadless.h"

#include <string>

TEST_F(CocoaTest, ShowsTheSamePixelsAsTheHeadlessEditor)
{
  mEditor->SetParameterFromPlug(kKnobParam, 0.5, true);
  IGraphicsCocoa* view = OpenInWindow();

  RecordingPlug plug;
  std::vector<InputRecord> log;
  int draws = 0, otherDraws = 0;
  auto* headless = new IGraphicsHeadless(&plug, kW, kH);
  Populate(headless, &log, &draws, &otherDraws);
  plug.AttachGraphics(headless);
  headless->SetParameterFromPlug(kKnobParam, 0.5, true);
  IRECT all(0, 0, kW, kH), dirty;
  headless->IsDirty(&dirty);  // takes up the value from the plug-in
  headless->Draw(&all);
  const PIX_SysBitmap* surface = headless->GetDrawBitmap();

  const std::vector<PIX_Pixel> shown = ZqReadBack(view);
  ASSERT_EQ(shown.size(), static_cast<size_t>(kW * kH));
  int wrong = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (shown[y * kW + x] != surface->getBits()[y * surface->getRowSpan() + x] && wrong++ < 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << shown[y * kW + x] << " vs "
                      << surface->getBits()[y * surface->getRowSpan() + x];
  EXPECT_EQ(wrong, 0);
}

TEST_F(CocoaTest, AClickLandsOnThePixelDrawnUnderIt)
{
  IGraphicsCocoa* view = OpenInWindow();
  NSWindow* w = [view window];
  const struct {
    int x, y;
  } cases[] = {{0, 0}, {199, 149}, {10, 10}, {49, 49}, {120, 5}};
  for (const auto& c : cases) {
    mInput.clear();
    [w sendEvent:Mouse(w, NSLeftMouseDown, PixelCentre(c.x, c.y))];
    [w sendEvent:Mouse(w, NSLeftMouseUp, PixelCentre(c.x, c.y))];
    ASSERT_FALSE(mInput.empty()) << c.x << ", " << c.y;
    EXPECT_EQ(mInput[0].what, "down");
    EXPECT_EQ(mInput[0].x, c.x);
    EXPECT_EQ(mInput[0].y, c.y);
  }
}

TEST_F(CocoaTest, ADragAWheelStepAndADoubleClickChangeTheParameter)
{
  IGraphicsCocoa* view = OpenInWindow();
  NSWindow* w = [view window];
  const NSPoint knob = PixelCentre(120, 80);

  [w sendEvent:Mouse(w, NSLeftMouseDown, knob)];
  [w sendEvent:Mouse(w, NSLeftMouseDragged, NSMakePoint(knob.x, knob.y + 20))];
  [w sendEvent:Mouse(w, NSLeftMouseUp, NSMakePoint(knob.x, knob.y + 20))];
  EXPECT_EQ(mPlug->Gestures(), (std::vector<std::string>{"Begin 2", "End 2"}));
  ASSERT_FALSE(mPlug->GUIValues().empty());
  const double dragged = mPlug->GUIValues().back();
  EXPECT_GT(dragged, 0.0);  // dragged upwards from 0

  [w sendEvent:Mouse(w, NSScrollWheel, knob, 0, 0, 1.0)];
  ASSERT_FALSE(mPlug->GUIValues().empty());
  EXPECT_NEAR(mPlug->GUIValues().back(), dragged + 0.01, 1e-9);

  [w sendEvent:Mouse(w, NSLeftMouseDown, knob, 0, 2)];  // double click: back to the default
  EXPECT_EQ(mPlug->GUIValues().back(), 0.0);
  EXPECT_EQ(mPlug->GetParamAtIdx(kKnobParam)->GetValue(), 0.0);
}

TEST_F(CocoaTest, MouseEventsCarryTheModifiersAndClickCounts)
{
  IGraphicsCocoa* view = OpenInWindow();
  NSWindow* w = [view window];
  const NSPoint spy = PixelCentre(20, 20);
  const struct {
    NSEventType type;
    NSUInteger flags;
    int clicks;
    CGFloat delta;
    const char* what;
    bool left, right, shift, control, option;
    int extra;
  } cases[] = {
      {NSLeftMouseDown, 0, 1, 0, "down", true, false, false, false, false, 0},
      {NSLeftMouseDown, 0, 2, 0, "dbl", true, false, false, false, false, 0},
      {NSLeftMouseDown, NSCommandKeyMask, 1, 0, "down", true, true, false, false, false, 0},
      {NSLeftMouseDown, NSShiftKeyMask | NSAlternateKeyMask, 1, 0, "down", true, false, true, false, true, 0},
      {NSRightMouseDown, NSControlKeyMask, 2, 0, "down", false, true, false, true, false, 0},
      {NSRightMouseUp, 0, 1, 0, "up", false, true, false, false, false, 0},
      {NSScrollWheel, 0, 0, 0.7, "wheel", true, false, false, false, false, 0},
      {NSScrollWheel, NSShiftKeyMask, 0, -2.9, "wheel", true, false, true, false, false, -2},
  };
  for (const auto& c : cases) {
    mInput.clear();
    [w sendEvent:Mouse(w, c.type, spy, c.flags, c.clicks, c.delta)];
    SCOPED_TRACE(std::string(c.what) + " flags " + std::to_string(c.flags));
    ASSERT_EQ(mInput.size(), 1u);
    EXPECT_EQ(mInput[0].what, c.what);
    EXPECT_EQ(mInput[0].mod.leftButton, c.left);
    EXPECT_EQ(mInput[0].mod.rightButton, c.right);
    EXPECT_EQ(mInput[0].mod.shift, c.shift);
    EXPECT_EQ(mInput[0].mod.control, c.control);
    EXPECT_EQ(mInput[0].mod.option, c.option);
    EXPECT_EQ(mInput[0].extra, c.extra);
  }
}

TEST_F(CocoaTest, KeysMapToTheEditorsKeyValues)
{
  IGraphicsCocoa* view = OpenInWindow();
  NSWindow* w = [view window];
  // Keys go to the editor where the pointer was last seen: on the spy.
  [w sendEvent:Mouse(w, NSMouseMoved, PixelCentre(20, 30))];
  const unichar up = NSUpArrowFunctionKey;
  const struct {
    NSString* chars;
    unsigned short code;
    int key;  // -1: not handed to the editor
  } cases[] = {
      {@"a", 0, 15},
      {@"A", 0, 15},
      {@"7", 26, 12},
      {@"z", 6, 40},
      {@" ", 49, 0},
      {@"x", 49, 0},  // the space bar by its code
      {[NSString stringWithCharacters:&up length:1], 126, 1},
      {@"\r", 36, -1},
      {@"\t", 48, -1},
      {@"ab", 0, -1},
      {@"", 0, -1},
  };
  for (const auto& c : cases) {
    mInput.clear();
    [view keyDown:Key(w, c.chars, c.code)];
    SCOPED_TRACE(std::string("code ") + std::to_string(c.code));
    if (c.key < 0) {
      EXPECT_TRUE(mInput.empty());
      continue;
    }
    ASSERT_EQ(mInput.size(), 1u);
    EXPECT_EQ(mInput[0].extra, c.key);
    EXPECT_EQ(mInput[0].x, 20);
    EXPECT_EQ(mInput[0].y, 30);
  }
}

TEST_F(CocoaTest, AKeyPassedOnNeverComesBackToTheView)
{
  IGraphicsCocoa* view = OpenInWindow();
  NSWindow* w = [view window];
  Drain();
  // No other main window: Return goes up the responder chain, not back
  // into the queue for this same view.
  [view keyDown:Key(w, @"\r", 36)];
  EXPECT_EQ([NSApp nextEventMatchingMask:NSKeyDownMask
                               untilDate:[NSDate distantPast]
                                  inMode:NSDefaultRunLoopMode
                                 dequeue:YES],
            nil);
}

TEST_F(CocoaTest, TheTimerRedrawsOnlyTheDirtyControls)
{
  IGraphicsCocoa* view = OpenInWindow();
  IRECT none;
  ASSERT_TRUE(PumpUntil([&] { return !mEditor->IsDirty(&none); }));
  Drain();
  mKnobDraws = mOtherDraws = 0;

  mEditor->SetParameterFromPlug(kKnobParam, 0.25, true);
  ASSERT_TRUE(PumpUntil([&] { return mKnobDraws > 0; })) << "the timer never redrew the knob";
  EXPECT_EQ(mOtherDraws, 0);
  NSBitmapImageRep* rep = [view bitmapImageRepForCachingDisplayInRect:[view bounds]];
  [view cacheDisplayInRect:[view bounds] toBitmapImageRep:rep];
  NSUInteger s[4] = {};
  [rep getPixel:s atX:120 y:80];
  EXPECT_EQ(s[0], 63u);  // the new value shown
}

TEST_F(CocoaTest, ClosingTakesTheViewOutOfItsParentAndStopsItsTimer)
{
  IGraphicsCocoa* view = [OpenInWindow() retain];
  NSView* parent = [view superview];
  ASSERT_NE([view timer], nil);
  mEditor->CloseWindow();
  EXPECT_EQ(mEditor->GetWindow(), nullptr);
  EXPECT_FALSE(mEditor->WindowIsOpen());
  EXPECT_EQ([[parent subviews] count], 0u);
  EXPECT_EQ([view timer], nil);
  EXPECT_EQ([view graphics], nullptr);
  mEditor->CloseWindow();  // twice is harmless
  [view release];

  // Opening again replaces the view: one at a time in the parent.
  view = OpenInWindow();
  IGraphicsCocoa* second = static_cast<IGraphicsCocoa*>(mEditor->OpenWindow([view superview]));
  EXPECT_EQ([[[second superview] subviews] count], 1u);
}

TEST_F(CocoaTest, TheViewRemovedByThePlatformClosesTheEditorOnce)
{
  IGraphicsCocoa* view = [OpenInWindow() retain];
  NSView* parent = [view superview];
  [view removeFromSuperview];
  EXPECT_FALSE(mEditor->WindowIsOpen());
  EXPECT_EQ([view graphics], nullptr);
  EXPECT_EQ([view timer], nil);
  EXPECT_EQ([[parent subviews] count], 0u);
  [view removeFromSuperview];  // a second removal does nothing

  // Detached, it ignores input and draws nothing.
  mInput.clear();
  [view mouseDown:Mouse([parent window], NSLeftMouseDown, PixelCentre(20, 20))];
  [view keyDown:Key([parent window], @"a", 0)];
  EXPECT_TRUE(mInput.empty());
  EXPECT_FALSE([view isOpaque]);
  [view release];
}

TEST_F(CocoaTest, TooltipsAnswerForTheControlUnderThePointer)
{
  mEditor->GetControl(1)->SetTooltip("Spy");
  mEditor->EnableTooltips(true);
  IGraphicsCocoa* view = OpenInWindow();
  NSWindow* w = [view window];
  [w sendEvent:Mouse(w, NSMouseMoved, PixelCentre(20, 20))];
  // Mouse-over tracking off: nothing is known to be under the pointer.
  EXPECT_EQ(std::string(FromNSString([view view:view stringForToolTip:0 point:NSZeroPoint userData:nullptr])),
            "");
  mEditor->EnableMouseOver(true);
  [view mouseMoved:Mouse(w, NSMouseMoved, PixelCentre(25, 25))];
  EXPECT_EQ(std::string(FromNSString([view view:view stringForToolTip:0 point:NSZeroPoint userData:nullptr])),
            "Spy");
}
