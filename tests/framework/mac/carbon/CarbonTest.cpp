// The editor in a Carbon host window: events, redraw timer, drawing.
#include "framework/mac/MacFixture.h"

namespace {

// Added to every injected y so that the window point falls below the title bar; the drawing checks
// use the same 22 rows.
constexpr float kTitle = 22;

TEST_F(MacEditorTest, MousePositionsLoseTheOffsetsAndTheTitleBar)
{
  // Each case gives the pane offsets passed to Open, the injected window point and the editor
  // point expected. For example, offsets (20, 30) and point (35.9, 22 + 30 + 15.7) leave (15.9,
  // 15.7), which is cut to (15, 15). An offset of -5 adds 5, so x 20 becomes 25.
  struct Case {
    short left, top;
    float x, y;
    int ex, ey;
  } cases[] = {
      {0, 0, 100, 122, 100, 100},
      {20, 30, 35.9f, kTitle + 30 + 15.7f, 15, 15},  // truncated toward zero
      {-5, 0, 20, kTitle + 20, 25, 20},              // a negative offset keeps its sign
  };
  for (const Case& c : cases) {
    // Each case opens the editor in its own window, so the platform and the input log are reset
    // first.
    MacResetPlatform();
    mInput.clear();
    WindowRef w = NewWindow();
    Open(w, c.left, c.top);
    MacInjectMouse(w, kEventMouseDown, c.x, c.y);
    MacInjectMouse(w, kEventMouseUp, c.x, c.y);
    // Both the press and the release reach the editor; only the press's position is checked.
    ASSERT_EQ(mInput.size(), 2u) << c.x;
    EXPECT_EQ(mInput[0].x, c.ex);
    EXPECT_EQ(mInput[0].y, c.ey);
    // Closed so that the next case can open the editor again in a fresh window.
    mEditor->CloseWindow();
  }
}

TEST_F(MacEditorTest, ButtonsAndModifiersBecomeTheEditorsFlags)
{
  WindowRef w = NewWindow();
  Open(w);
  // Button 2 and a command-click with button 1 both set the right button. Shift and option each
  // set their own flag, control sets control, and the left button is set in every case.
  struct Case {
    EventMouseButton button;
    UInt32 modifiers;
    IMouseMod expected;
  } cases[] = {
      {1, 0, IMouseMod(true, false, false, false, false)},
      {2, 0, IMouseMod(true, true, false, false, false)},
      {1, cmdKey, IMouseMod(true, true, false, false, false)},
      {1, shiftKey | optionKey, IMouseMod(true, false, true, false, true)},
      {1, controlKey, IMouseMod(true, false, false, true, false)},
  };
  for (const Case& c : cases) {
    mInput.clear();
    // Every case presses at editor point (100, 100).
    MacInjectMouse(w, kEventMouseDown, 100, kTitle + 100, c.button, c.modifiers);
    ASSERT_EQ(mInput.size(), 1u);
    const IMouseMod& m = mInput[0].mod;
    EXPECT_EQ(m.leftButton, c.expected.leftButton);
    EXPECT_EQ(m.rightButton, c.expected.rightButton) << c.button << " " << c.modifiers;
    EXPECT_EQ(m.shift, c.expected.shift);
    EXPECT_EQ(m.control, c.expected.control);
    EXPECT_EQ(m.option, c.expected.option);
    // Released before the next case so that each press starts with no button held.
    MacInjectMouse(w, kEventMouseUp, 100, kTitle + 100);
  }
}

TEST_F(MacEditorTest, AutomationClickOnAParameterGoesOnlyToTheHost)
{
  WindowRef w = NewWindow();
  Open(w);
  // Sets the status the host reports for events passed on to it; the injected press must answer
  // with it.
  MacSetHostStatus(noErr);
  // Command plus control over a parameter's control is the automation click. The editor records no
  // input and begins no gesture, and the host receives the event once.
  EXPECT_EQ(MacInjectMouse(w, kEventMouseDown, 20, kTitle + 20, 1, cmdKey | controlKey), noErr);
  EXPECT_TRUE(mInput.empty());
  EXPECT_TRUE(mPlug->Gestures().empty());
  ASSERT_EQ(MacHostEvents().size(), 1u);
  // The clicked control's parameter, 3, is kept for the host to ask for.
  EXPECT_EQ(mEditor->GetLastClickedParamForPTAutomation(), 3);

  // Off every parameter's control it is an ordinary click, right button set.
  EXPECT_EQ(MacInjectMouse(w, kEventMouseDown, 150, kTitle + 100, 1, cmdKey | controlKey), noErr);
  // At (150, 100) the editor takes the click as input, and the command key turns it into a right
  // click. The host still sees the press, which makes two host events.
  ASSERT_EQ(mInput.size(), 1u);
  EXPECT_TRUE(mInput[0].mod.rightButton);
  EXPECT_EQ(MacHostEvents().size(), 2u);
}

TEST_F(MacEditorTest, DoubleClickGivesOneDownAndOneDoubleAndTheHostSeesBoth)
{
  WindowRef w = NewWindow();
  Open(w);
  // The last argument is the click count: 1 is an ordinary press.
  EXPECT_EQ(MacInjectMouse(w, kEventMouseDown, 20, kTitle + 20, 1, 0, 1), noErr);
  MacInjectMouse(w, kEventMouseUp, 20, kTitle + 20);
  // A count of 2 becomes a double click in place of a second down, so the log reads down, up, dbl.
  EXPECT_EQ(MacInjectMouse(w, kEventMouseDown, 20, kTitle + 20, 1, 0, 2), noErr);
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"down", "up", "dbl"}));
  int downs = 0;
  // The host receives every press, the double included, so two downs are counted.
  for (const MacHostEvent& e : MacHostEvents()) downs += e.kind == kEventMouseDown;
  EXPECT_EQ(downs, 2);
  // No click count at all counts as a single click.
  mInput.clear();
  // A count of 0 is treated like a single click.
  MacInjectMouse(w, kEventMouseDown, 20, kTitle + 20, 1, 0, 0);
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"down"}));
}

TEST_F(MacEditorTest, KeysGoToTheEditorAtTheLastMovedPosition)
{
  WindowRef w = NewWindow();
  Open(w);
  // The move leaves the position at (20, 25). The press, the drag to (300, 200) and the release
  // follow, and the keys below must still report (20, 25), not where the drag ended.
  MacInjectMouse(w, kEventMouseMoved, 20, kTitle + 25);
  MacInjectMouse(w, kEventMouseDown, 20, kTitle + 25);
  MacInjectMouse(w, kEventMouseDragged, 300, kTitle + 200);
  MacInjectMouse(w, kEventMouseUp, 300, kTitle + 200);
  mInput.clear();
  // Each case gives the character, the virtual key code, the status expected and the editor key,
  // or -1 where the editor does not take the key. Upper and lower case map to the same key, and
  // the Up arrow comes from code 126 alone, with no character.
  struct Case {
    char c;
    UInt32 code;
    OSStatus status;
    int key;
  } cases[] = {
      {'q', 12, noErr, KeyCodeQ},     {'Q', 12, noErr, KeyCodeQ}, {'7', 26, noErr, KeyCodeDigit7},
      {' ', 49, noErr, KeyCodeSpace}, {0, 126, noErr, KeyCodeUp}, {'+', 24, eventNotHandledErr, -1},
  };
  for (const Case& c : cases) {
    // Counted first so that an unhandled key can be shown to add exactly one host event.
    const size_t hostBefore = MacHostEvents().size();
    mInput.clear();
    EXPECT_EQ(MacInjectKey(w, c.c, c.code), c.status) << c.c;
    if (c.key < 0) {
      EXPECT_TRUE(mInput.empty());
      EXPECT_EQ(MacHostEvents().size(), hostBefore + 1);
      continue;
    }
    ASSERT_EQ(mInput.size(), 1u) << c.c;
    EXPECT_EQ(mInput[0].extra, c.key);
    EXPECT_EQ(mInput[0].x, 20);
    EXPECT_EQ(mInput[0].y, 25);
  }
}

TEST_F(MacEditorTest, OnlyTheVerticalWheelIsTaken)
{
  WindowRef w = NewWindow();
  Open(w);
  // A horizontal turn is refused and passed on, and the editor records nothing.
  EXPECT_EQ(MacInjectWheel(w, 20, kTitle + 20, kEventMouseWheelAxisX, 3), eventNotHandledErr);
  EXPECT_TRUE(mInput.empty());
  // A vertical turn is taken, and its delta of -2 arrives unchanged in extra.
  EXPECT_EQ(MacInjectWheel(w, 20, kTitle + 20, kEventMouseWheelAxisY, -2), noErr);
  ASSERT_EQ(mInput.size(), 1u);
  EXPECT_EQ(mInput[0].extra, -2);
}

TEST_F(MacEditorTest, EventsOutsideThePaneReachTheHostUnlessADragStartedInside)
{
  WindowRef w = NewWindow();
  Open(w);
  const float outX = 300, outY = kTitle + 250;  // in the window, right of and below the editor
  // Outside the editor with no press held, the move, drag, release and wheel turn are all left
  // unhandled, and each reaches the host once.
  EXPECT_EQ(MacInjectMouse(w, kEventMouseMoved, outX, outY), eventNotHandledErr);
  EXPECT_EQ(MacInjectMouse(w, kEventMouseDragged, outX, outY), eventNotHandledErr);
  EXPECT_EQ(MacInjectMouse(w, kEventMouseUp, outX, outY), eventNotHandledErr);
  EXPECT_EQ(MacInjectWheel(w, outX, outY, kEventMouseWheelAxisY, 1), eventNotHandledErr);
  EXPECT_EQ(MacHostEvents().size(), 4u);

  // A press on the knob owns its drag and release wherever they go.
  MacHostEvents().clear();
  // The press on the knob at (20, 20) begins the gesture for parameter 3. The drag and release
  // outside still go to the editor, and the release ends the gesture.
  MacInjectMouse(w, kEventMouseDown, 20, kTitle + 20);
  EXPECT_EQ(MacInjectMouse(w, kEventMouseDragged, outX, outY), noErr);
  EXPECT_EQ(MacInjectMouse(w, kEventMouseUp, outX, outY), noErr);
  EXPECT_EQ(MacHostEvents().size(), 1u);  // only the press, which the host always sees
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"down", "drag", "up"}));
  EXPECT_EQ(mPlug->Gestures(), (std::vector<std::string>{"Begin 3", "End 3"}));
  // The next release outside, with no press, is the host's again.
  EXPECT_EQ(MacInjectMouse(w, kEventMouseUp, outX, outY), eventNotHandledErr);
}

TEST_F(MacEditorTest, DeactivationIsAlwaysLeftToTheHost)
{
  WindowRef w = NewWindow();
  Open(w);
  // With a window named or not, the deactivation is left unhandled and reaches the host.
  EXPECT_EQ(MacInjectDeactivate(w, true), eventNotHandledErr);
  EXPECT_EQ(MacInjectDeactivate(w, false), eventNotHandledErr);
  EXPECT_EQ(MacHostEvents().size(), 2u);
}

TEST_F(MacEditorTest, TimerTicksAtTheFrameRateAndInvalidatesOnlyDirtyControls)
{
  WindowRef w = NewWindow();
  ControlRef pane = Open(w);
  MacRunEventLoop(0);  // the first tick comes at once
  // Drawing after the first tick leaves nothing dirty, the starting point for the timing checks.
  MacUpdateWindow(w);
  IRECT none;
  ASSERT_FALSE(mEditor->IsDirty(&none));
  MacDrawLog().clear();

  MacRunEventLoop(100);                              // ticks at 40 and 80 ms
  EXPECT_FALSE(MacViewNeedsDisplay(pane, nullptr));  // nothing dirty, nothing invalidated

  // Control 1 becomes dirty here, but it is only invalidated at a tick.
  mEditor->SetControlFromPlug(1, 0.5);
  // 100 + 19 = 119 ms, one short of the tick at 120.
  MacRunEventLoop(19);
  EXPECT_FALSE(MacViewNeedsDisplay(pane, nullptr));  // the next tick is at 120 ms
  MacRunEventLoop(1);
  HIRect area;
  // The invalidated area is the dirty control's rectangle, 10 to 50 each way, in pane coordinates.
  ASSERT_TRUE(MacViewNeedsDisplay(pane, &area));
  EXPECT_EQ(area.origin.x, 10);
  EXPECT_EQ(area.origin.y, 10);
  EXPECT_EQ(area.size.width, 40);
  EXPECT_EQ(area.size.height, 40);
  // One update draws that one invalidated view.
  EXPECT_EQ(MacUpdateWindow(w), 1);
}

TEST_F(MacEditorTest, DrawEventShowsTheWholeSurfaceAtThePaneAndLeavesTheContextAsItWas)
{
  WindowRef w = NewWindow();
  HIViewRef content = nullptr;
  HIViewFindByID(HIViewGetRoot(w), kHIViewWindowContentID, &content);
  const HIRect below = CGRectMake(30, 40, 370, 260);  // the host's header above the editor
  HIViewSetFrame(content, &below);
  // The content view and the pane are both moved by (30, 40), so the pane starts 30 across and 40
  // down in the window.
  ControlRef pane = Open(w, 30, 40);
  HIViewSetNeedsDisplay(pane, true);
  ASSERT_EQ(MacUpdateWindow(w), 1);
  int width = 0, height = 0;
  const std::vector<uint32_t>& px = MacWindowPixels(w, &width, &height);
  // Maps a surface point to a window pixel: 22 title rows plus 40 down, and 30 across. For
  // example, (10, 10) becomes window pixel (40, 72).
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y + 22 + 40) * width + x + 30]; };
  EXPECT_EQ(at(0, 0), kBackColour);
  EXPECT_EQ(at(199, 149), kBackColour);
  EXPECT_EQ(at(10, 10), kKnobColour);  // the surface's top rows land at the top
  EXPECT_EQ(at(49, 49), kKnobColour);
  EXPECT_EQ(at(50, 50), kBackColour);
  // Pixels right of the pane's 200 columns, or left of its first, stay 0, so drawing stays within
  // the pane.
  EXPECT_EQ(at(200, 10), 0u);  // nothing beyond the pane
  EXPECT_EQ(at(-1, 10), 0u);

  // A click drawn there lands on the knob: drawing and input agree.
  MacInjectMouse(w, kEventMouseDown, 30 + 10, kTitle + 40 + 10);
  ASSERT_EQ(mInput.size(), 1u);
  EXPECT_EQ(mInput[0].x, 10);

  // Outside a draw event there is no context to draw into.
  IRECT all(0, 0, 200, 150);
  EXPECT_FALSE(mEditor->DrawScreen(&all));
}

TEST_F(MacEditorTest, ADrawEventAnswersResNotFoundWhileTheEditorLacksAnImage)
{
  // Opens the editor in a fresh window, composited or not, forces a redraw and returns the draw
  // event's status. The status starts at 1 so that a status never written would fail the check.
  auto drawStatus = [&](bool composited) {
    WindowRef w = NewWindow(composited);
    HIViewSetNeedsDisplay(Open(w), true);
    OSStatus status = 1;
    EXPECT_GT(MacUpdateWindow(w, &status), 0);
    return status;
  };
  EXPECT_EQ(drawStatus(true), noErr);
  EXPECT_EQ(drawStatus(false), noErr);

  // No bundle identifier here, so the image cannot load.
  testing::internal::CaptureStderr();
  const IBitmap missing = mEditor->LoadIBitmap(9301, "resources/img/absent.png");
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("resources/img/absent.png not loaded: no bundle"), std::string::npos) << report;
  // Once a control holds the unloaded image, every draw event answers resNotFound in both window
  // kinds.
  mEditor->AttachControl(new IBitmapControl(mPlug.get(), 60, 60, -1, missing));
  EXPECT_EQ(drawStatus(false), resNotFound);
  EXPECT_EQ(drawStatus(true), resNotFound);
  // What has its image is drawn all the same.
  int width = 0, height = 0;
  // mWindows.back() is the window of the last drawStatus call. The knob at (10, 10) is still
  // drawn, and (70, 70), where the imageless control sits, keeps the background.
  const std::vector<uint32_t>& px = MacWindowPixels(mWindows.back(), &width, &height);
  EXPECT_EQ(px[static_cast<size_t>(22 + 10) * width + 10], kKnobColour);
  EXPECT_EQ(px[static_cast<size_t>(22 + 70) * width + 70], kBackColour);
}

// Runs the handlers after it and compares the context's transform before and after them. It writes
// to the bool at user whether the y scale and y translation match and no saved graphics state is
// left.
OSStatus CheckContextAfterEditor(EventHandlerCallRef call, EventRef event, void* user)
{
  CGContextRef context = nullptr;
  GetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof context, nullptr,
                    &context);
  const CGAffineTransform before = CGContextGetCTM(context);
  const OSStatus status = CallNextEventHandler(call, event);
  const CGAffineTransform after = CGContextGetCTM(context);
  *static_cast<bool*>(user) =
      before.d == after.d && before.ty == after.ty && MacCGSavedStateDepth(context) == 0;
  return status;
}

TEST_F(MacEditorTest, TheDrawEventsTransformIsRestoredForTheHandlersAfterTheEditor)
{
  WindowRef w = NewWindow();
  ControlRef pane = Open(w);
  bool restored = false;
  const EventTypeSpec draw{kEventClassControl, kEventControlDraw};
  // Installed after the editor's, so it runs first and wraps it.
  InstallEventHandler(GetControlEventTarget(pane), CheckContextAfterEditor, 1, &draw, &restored, nullptr);
  HIViewSetNeedsDisplay(pane, true);
  MacUpdateWindow(w);
  EXPECT_TRUE(restored);
}

TEST_F(MacEditorTest, NonCompositedWindowsCentreTheEditorInAWidePort)
{
  struct Case {
    short windowWidth;
    int expectedLeft;
  } cases[] = {{400, 100}, {201, 0}, {150, 0}};
  for (const Case& c : cases) {
    MacResetPlatform();
    WindowRef w = NewWindow(false, c.windowWidth, 200);
    Open(w);
    EXPECT_STREQ(mEditor->GetGUIAPI(), "Carbon Non-Composited GUI");
    // Marking every control dirty makes the first tick draw the whole editor.
    mEditor->SetAllControlsDirty();
    MacRunEventLoop(0);  // the tick draws the whole window at once
    int width = 0, height = 0;
    const std::vector<uint32_t>& px = MacWindowPixels(w, &width, &height);
    // The editor's top-left pixel, with the content 200 high and y up from its bottom.
    const int top = 22 + (200 - 150);
    EXPECT_EQ(px[static_cast<size_t>(top) * width + c.expectedLeft], kBackColour) << c.windowWidth;
    if (c.expectedLeft > 0) {
      // The column just left of the centred editor is never drawn.
      EXPECT_EQ(px[static_cast<size_t>(top) * width + c.expectedLeft - 1], 0u);
    }
    mEditor->CloseWindow();
  }
}

}  // namespace
