// The Mac editor object: opening, closing, drawing, modes, cursor, resize.
#include "MacFixture.h"

namespace {

// The editor reports Carbon only while a pane is open. On close it drops back to Cocoa.
TEST_F(MacEditorTest, OpeningWhileOpenReplacesTheWindowAndClosingLeavesNothingBehind)
{
  WindowRef w = NewWindow();
  const MacLiveObjects before = MacCountLiveObjects();
  EXPECT_STREQ(mEditor->GetGUIAPI(), "Cocoa GUI");
  EXPECT_FALSE(mEditor->WindowIsOpen());

  ControlRef first = Open(w);
  IGraphicsCarbon* firstCarbon = Carbon();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(HIViewGetSuperview(first) != nullptr, true);
  EXPECT_STREQ(mEditor->GetGUIAPI(), "Carbon Composited GUI");
  EXPECT_TRUE(mEditor->WindowIsOpen());
  EXPECT_EQ(mEditor->GetWindow(), nullptr);  // no Cocoa view in Carbon mode

  ControlRef second = Open(w);
  EXPECT_NE(Carbon(), nullptr);
  (void)firstCarbon;
  const MacLiveObjects open = MacCountLiveObjects();
  // Opening again on the same window removes the first pane, so exactly one extra pane stays live.
  EXPECT_EQ(open.controls, before.controls + 1);  // one pane, the first one gone
  EXPECT_EQ(open.handlers, before.handlers + 2);  // pane and window handlers
  EXPECT_EQ(open.timers, before.timers + 1);

  // Only the new pane still answers the window's events.
  MacInjectMouse(w, kEventMouseDown, 20, 22 + 20);
  EXPECT_EQ(mInput.size(), 1u);
  (void)second;

  // The second close must find nothing left to release and must leave the counts unchanged.
  for (int i = 0; i < 2; ++i) {  // closing twice is harmless
    mEditor->CloseWindow();
    const MacLiveObjects closed = MacCountLiveObjects();
    EXPECT_EQ(closed.controls, before.controls);
    EXPECT_EQ(closed.handlers, before.handlers);
    EXPECT_EQ(closed.timers, before.timers);
  }
  EXPECT_FALSE(mEditor->WindowIsOpen());
  EXPECT_STREQ(mEditor->GetGUIAPI(), "Cocoa GUI");
}

TEST_F(MacEditorTest, DeletingAnOpenEditorTakesItsPaneOutOfTheWindow)
{
  WindowRef w = NewWindow();
  const MacLiveObjects before = MacCountLiveObjects();
  Open(w);
  // Deleting the plug deletes the editor it owns. The event below then goes unhandled, which shows
  // the pane left the window.
  mPlug.reset();
  const MacLiveObjects after = MacCountLiveObjects();
  EXPECT_EQ(after.controls, before.controls);
  EXPECT_EQ(after.handlers, before.handlers);
  EXPECT_EQ(after.timers, before.timers);
  EXPECT_EQ(MacInjectMouse(w, kEventMouseDown, 20, 22 + 20), eventNotHandledErr);
}

TEST_F(MacEditorTest, DrawScreenNeedsAnOpenWindowAndADrawEvent)
{
  IRECT any(5, 5, 6, 6);
  EXPECT_FALSE(mEditor->DrawScreen(&any));
  WindowRef w = NewWindow();
  Open(w);
  EXPECT_FALSE(mEditor->DrawScreen(&any));  // no draw event in progress
}

TEST_F(MacEditorTest, ResizeToTheSameSizeLeavesTheControlsAlone)
{
  WindowRef w = NewWindow();
  ControlRef pane = Open(w);
  IControl* knob = mEditor->GetControl(1);
  // Same size as built: the control list keeps the same pointers, and the plug hears no Resize
  // event.
  mEditor->Resize(200, 150);
  EXPECT_EQ(mEditor->GetControl(1), knob);
  EXPECT_TRUE(mPlug->mEvents.empty() || mPlug->mEvents.back().what != "Resize");

  // A new size clears every control and resizes both the pane and the window's content area to 320
  // by 240.
  mEditor->Resize(320, 240);
  EXPECT_EQ(mEditor->NControls(), 0);
  HIRect frame;
  HIViewGetFrame(pane, &frame);
  EXPECT_EQ(frame.size.width, 320);
  EXPECT_EQ(frame.size.height, 240);
  Rect content;
  GetWindowBounds(w, kWindowContentRgn, &content);
  EXPECT_EQ(content.right - content.left, 320);
  EXPECT_EQ(content.bottom - content.top, 240);
}

TEST_F(MacEditorTest, HiddenCursorComesBackWhereItWasHidden)
{
  MacDisplayState& display = MacMainDisplay();
  display.cursorX = 300;
  display.cursorY = 200;
  display.failCursorCalls = true;
  // The position is recorded before the hide is tried, so a failed hide still updates it but
  // leaves CursorHidden false.
  mEditor->HideMouseCursor();
  EXPECT_FALSE(mEditor->CursorHidden());
  EXPECT_EQ(mEditor->HiddenCursorX(), 300);  // taken even when hiding failed

  display.failCursorCalls = false;
  display.cursorX = 310;
  mEditor->HideMouseCursor();
  EXPECT_TRUE(mEditor->CursorHidden());
  EXPECT_TRUE(display.cursorHidden);
  EXPECT_EQ(mEditor->HiddenCursorX(), 310);  // taken anew
  EXPECT_EQ(mEditor->HiddenCursorY(), 200);

  display.cursorX = 500;
  mEditor->HideMouseCursor();  // already hidden: the position is kept
  EXPECT_EQ(mEditor->HiddenCursorX(), 310);

  mEditor->ShowMouseCursor();
  EXPECT_FALSE(mEditor->CursorHidden());
  EXPECT_FALSE(display.cursorHidden);
  EXPECT_EQ(display.cursorX, 310);
  EXPECT_EQ(display.cursorY, 200);
  display.cursorX = 1;
  mEditor->ShowMouseCursor();  // not hidden: nothing moves
  EXPECT_EQ(display.cursorX, 1);
}

TEST_F(MacEditorTest, TooltipShowsAfterAPauseAndHidesTenSecondsLater)
{
  mEditor->GetControl(1)->SetTooltip("Drive");
  mEditor->EnableTooltips(true);
  mEditor->EnableMouseOver(true);
  WindowRef w = NewWindow();
  Open(w);
  MacRunEventLoop(0);
  MacInjectMouse(w, kEventMouseMoved, 20, 22 + 20);
  // Each run advances 40 units. Nothing shows after 36 ticks, and the tag appears on the 37th.
  MacRunEventLoop(36 * 40);
  EXPECT_FALSE(MacHelpTag().shown);
  MacRunEventLoop(40);  // the 37th tick
  EXPECT_TRUE(MacHelpTag().shown);
  EXPECT_EQ(MacHelpTag().side, 19);
  // The tag stays up for 249 more ticks and goes away on the 250th.
  MacRunEventLoop(249 * 40);
  EXPECT_TRUE(MacHelpTag().shown);
  MacRunEventLoop(40);
  EXPECT_FALSE(MacHelpTag().shown);

  // Moving off the control before the pause ends shows nothing.
  MacInjectMouse(w, kEventMouseMoved, 150, 22 + 100);
  MacInjectMouse(w, kEventMouseMoved, 20, 22 + 20);
  MacRunEventLoop(20 * 40);
  MacInjectMouse(w, kEventMouseMoved, 150, 22 + 100);
  MacRunEventLoop(40 * 40);
  // Only the first pause produced a tag. The second hover lasted 20 ticks, short of the 37 needed.
  EXPECT_EQ(MacHelpTag().displayCount, 1);
}

}  // namespace
