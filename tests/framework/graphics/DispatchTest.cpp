// Input dispatch: hit scan, mouse capture, host gestures (including a capture
// lost without a release), double clicks, wheel, keys, mouse-over and the
// host's automation click.
#include "EditorFixture.h"
#include "RecordingPlug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every key, press, release, drag and hover it receives. It answers keys with a fixed
// result so that both answers can be tested.
class KeyProbe : public ProbeControl {
public:
  KeyProbe(IFxBase* plug, const IRECT& r, int paramIdx, bool answer)
    : ProbeControl(plug, r, paramIdx), mAnswer(answer)
  {
  }
  bool OnKeyDown(int, int, int key) override
  {
    mKeys.push_back(key);
    // This answer is what the editor's OnKeyDown returns when this control takes the key.
    return mAnswer;
  }
  void OnMouseDown(int x, int y, IMouseMod*) override { mDowns.push_back({x, y}); }
  void OnMouseUp(int x, int y, IMouseMod*) override { mUps.push_back({x, y}); }
  void OnMouseDrag(int x, int y, int dX, int dY, IMouseMod*) override { mDrags.push_back({x, y, dX, dY}); }
  void OnMouseOver(int x, int y, IMouseMod*) override { mOvers.push_back({x, y}); }
  void OnMouseOut() override { ++mOuts; }
  bool mAnswer;
  std::vector<int> mKeys;
  std::vector<std::vector<int>> mDowns, mUps, mDrags, mOvers;
  int mOuts = 0;
};

// Background 0, Drive-like knob 1 (param 3), probe 2 (param 4), meter 3.
struct DispatchFixture : testing::Test {
  RecordingPlug plug;
  IGraphicsHeadless g{&plug, 200, 100};
  PIX_MemBitmap knobImg{40, 40 * 31};
  ProbeControl* bg = new ProbeControl(&plug, IRECT(0, 0, 200, 100));
  // The knob's rectangle is one 40×40 frame at (10,10), reaching to (50,50).
  IKnobMultiControl* knob =
      new IKnobMultiControl(&plug, 10, 10, 3, IBitmap(&knobImg, 40, 40 * 31, 31, false));
  KeyProbe* probe = new KeyProbe(&plug, IRECT(60, 10, 90, 50), 4, true);
  ProbeControl* meter = new ProbeControl(&plug, IRECT(100, 10, 140, 50));
  IMouseMod left{true};

  void SetUp() override
  {
    g.PrepDraw();
    g.AttachControl(bg);
    g.AttachControl(knob);
    g.AttachControl(probe);
    g.AttachControl(meter);
    // These first values only set each control's default to 0.5, including the knob's on parameter
    // 3.
    for (int i = 0; i < 5; ++i) g.SetParameterFromPlug(i, 0.5, true);
  }
  using Gestures = std::vector<std::string>;
};

// Drag deltas are taken from the previous pointer position: 10 up, then 20 more from y 30 to y 10,
// so the knob gains 30/160 from 0.5. The release clears the capture and the remembered pointer.
// The gesture on parameter 3 begins at the press and ends at the release.
TEST_F(DispatchFixture, CapturedKnobFollowsDragsAnywhereUntilRelease)
{
  g.OnMouseDown(20, 40, &left);
  EXPECT_EQ(g.CapturedIdx(), 1);
  g.OnMouseDrag(20, 30, &left);   // 10 up, inside
  g.OnMouseDrag(300, 10, &left);  // far outside the knob and the editor
  EXPECT_NEAR(knob->GetValue(), 0.5 + 10.0 / 160 + 20.0 / 160, 1e-9);
  g.OnMouseUp(300, 400, &left);
  EXPECT_EQ(g.CapturedIdx(), -1);
  EXPECT_EQ(g.LastMouseX(), -1);
  EXPECT_EQ(plug.Gestures(), (Gestures{"Begin 3", "End 3"}));
}

// The first delta is measured from the press at (70,20), giving (3,−2). The repeated position
// makes no call, and the next delta is from (73,18), giving (2,7).
TEST_F(DispatchFixture, DragDeltasStartAtThePressAndRepeatsAreDropped)
{
  g.OnMouseDown(70, 20, &left);
  g.OnMouseDrag(73, 18, &left);
  g.OnMouseDrag(73, 18, &left);
  g.OnMouseDrag(75, 25, &left);
  ASSERT_EQ(probe->mDrags.size(), 2u);
  EXPECT_EQ(probe->mDrags[0], (std::vector<int>{73, 18, 3, -2}));
  EXPECT_EQ(probe->mDrags[1], (std::vector<int>{75, 25, 2, 7}));
  // No capture, no drags.
  g.OnMouseUp(75, 25, &left);
  g.OnMouseDrag(80, 30, &left);
  EXPECT_EQ(probe->mDrags.size(), 2u);
}

// The meter and the background are captured like any control, but having no parameter they start
// no host gesture. A press on nothing clears the capture and the pointer position.
TEST_F(DispatchFixture, PressesWithoutParameterOrTarget)
{
  g.OnMouseDown(120, 20, &left);  // meter
  EXPECT_EQ(g.CapturedIdx(), 3);
  g.OnMouseUp(120, 20, &left);
  g.OnMouseDown(5, 90, &left);  // background
  EXPECT_EQ(g.CapturedIdx(), 0);
  EXPECT_TRUE(plug.Gestures().empty());
  g.OnMouseDown(500, 500, &left);  // nothing
  EXPECT_EQ(g.CapturedIdx(), -1);
  EXPECT_EQ(g.LastMouseX(), -1);
  EXPECT_EQ(g.LastMouseY(), -1);
}

// A release with no earlier press still reaches the control under the pointer and reports End for
// its parameter 4.
TEST_F(DispatchFixture, ReleaseOverAKnobPressedElsewhere)
{
  g.OnMouseUp(70, 20, &left);
  ASSERT_EQ(probe->mUps.size(), 1u);
  EXPECT_EQ(plug.Gestures(), (Gestures{"End 4"}));
}

// The press and release make one gesture. The double click returns false, takes no capture, starts
// no gesture and restores the default 0.5, the only value sent. The release that follows reports a
// second End.
TEST_F(DispatchFixture, DoubleClickResetsTheKnobWithoutBeginning)
{
  knob->SetValueFromPlug(0.9);
  g.OnMouseDown(20, 20, &left);
  g.OnMouseUp(20, 20, &left);
  EXPECT_FALSE(g.OnMouseDblClick(20, 20, &left));
  EXPECT_EQ(g.CapturedIdx(), -1);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.5);
  g.OnMouseUp(20, 20, &left);
  EXPECT_EQ(plug.Gestures(), (Gestures{"Begin 3", "End 3", "End 3"}));
  EXPECT_EQ(plug.GUIValues(), std::vector<double>{0.5});
}

// In this mode a double click takes the press path: it returns true, captures the probe and calls
// its OnMouseDown once. Over nothing it returns false.
TEST_F(DispatchFixture, DoubleClickAsSinglePress)
{
  probe->SetDblAsSingleClick(true);
  EXPECT_TRUE(g.OnMouseDblClick(70, 20, &left));
  EXPECT_EQ(g.CapturedIdx(), 2);
  EXPECT_EQ(probe->mDowns.size(), 1u);
  EXPECT_TRUE(plug.Gestures().empty());
  EXPECT_FALSE(g.OnMouseDblClick(500, 500, &left));
}

// The hit scan skips a hidden or grayed knob, so the background below it, index 0, takes the
// press.
TEST_F(DispatchFixture, HiddenOrGrayedControlsLetThePressThrough)
{
  knob->Hide(true);
  g.OnMouseDown(20, 20, &left);
  EXPECT_EQ(g.CapturedIdx(), 0);
  knob->Hide(false);
  knob->GrayOut(true);
  g.OnMouseDown(20, 20, &left);
  EXPECT_EQ(g.CapturedIdx(), 0);
  EXPECT_TRUE(plug.Gestures().empty());
}

// Each way of losing the capture ends the open gesture: a second press (End 3 before Begin 4), a
// popup menu, a double click on another control, and a resize, which adds exactly one End.
TEST_F(DispatchFixture, LosingTheCaptureEndsTheGesture)
{
  // A new press without a release in between.
  g.OnMouseDown(20, 20, &left);
  g.OnMouseDown(70, 20, &left);
  EXPECT_EQ(plug.Gestures(), (Gestures{"Begin 3", "End 3", "Begin 4"}));
  // A popup menu opening takes the mouse.
  IPopupMenu menu;
  IRECT r(0, 0, 10, 10);
  g.CreateIPopupMenu(&menu, &r);
  EXPECT_EQ(g.CapturedIdx(), -1);
  EXPECT_EQ(plug.Gestures().back(), "End 4");
  // A double click elsewhere.
  g.OnMouseDown(20, 20, &left);
  g.OnMouseDblClick(120, 20, &left);
  EXPECT_EQ(plug.Gestures().back(), "End 3");
  // A resize.
  g.OnMouseDown(20, 20, &left);
  const size_t before = plug.Gestures().size();
  g.Resize(300, 200);
  ASSERT_EQ(plug.Gestures().size(), before + 1);
  EXPECT_EQ(plug.Gestures().back(), "End 3");
}

// Once the release has ended the gesture, a later press on nothing finds no capture and reports
// nothing more.
TEST_F(DispatchFixture, ReleaseEndsTheGestureOnlyOnce)
{
  g.OnMouseDown(20, 20, &left);
  g.OnMouseUp(20, 20, &left);
  g.OnMouseDown(500, 500, &left);  // capture already gone: nothing more to end
  EXPECT_EQ(plug.Gestures(), (Gestures{"Begin 3", "End 3"}));
}

// Without a capture the wheel goes to the control under the pointer, and two notches add 0.02.
// With the meter captured the wheel goes to the meter wherever the pointer is. Neither case starts
// a gesture.
TEST_F(DispatchFixture, WheelGoesToTheCaptureOrThePointer)
{
  IMouseMod none;
  g.OnMouseWheel(20, 20, &none, 2);
  EXPECT_NEAR(knob->GetValue(), 0.52, 1e-12);
  g.OnMouseDown(120, 20, &left);  // meter captured
  g.OnMouseWheel(20, 20, &none, 2);
  EXPECT_NEAR(knob->GetValue(), 0.52, 1e-12);
  EXPECT_NEAR(meter->GetValue(), 0.02, 1e-12);
  g.OnMouseUp(120, 20, &left);
  g.OnMouseWheel(500, 500, &none, 2);  // nothing there
  EXPECT_TRUE(plug.Gestures().empty());
}

TEST_F(DispatchFixture, KeysGoToTheControlUnderThePointerNeverTheBackground)
{
  // The probe takes the key and answers true; the knob and the background take none, and neither
  // does empty space.
  EXPECT_TRUE(g.OnKeyDown(70, 20, KeyCodeA));
  EXPECT_EQ(probe->mKeys, std::vector<int>{KeyCodeA});
  EXPECT_FALSE(g.OnKeyDown(20, 20, KeyCodeSpace));  // the knob does not use keys
  EXPECT_FALSE(g.OnKeyDown(5, 90, KeyCodeUp));      // background
  EXPECT_FALSE(g.OnKeyDown(500, 500, KeyCodeUp));   // nothing

  // The catcher has an empty rectangle, yet it gets the key pressed over the background that no
  // control took.
  auto* catcher = new KeyProbe(&plug, IRECT(), -1, true);
  g.SetKeyCatcher(catcher);
  EXPECT_TRUE(g.OnKeyDown(5, 90, KeyCodeDigit7));
  EXPECT_EQ(catcher->mKeys, std::vector<int>{KeyCodeDigit7});
  // These two checks fix the numbering of the key codes.
  EXPECT_EQ(KeyCodeDigit9, 14);
  EXPECT_EQ(KeyCodeZ, 40);
}

// The host's query returns the parameter under the point and remembers it.
// GetLastClickedParamForPTAutomation hands it out once and then gives −1. Controls without a
// parameter, the background and points outside all give −1 and leave nothing remembered.
TEST_F(DispatchFixture, AutomationClickAnsweredOnce)
{
  EXPECT_EQ(g.GetParamIdxForPTAutomation(20, 20), 3);
  EXPECT_EQ(g.GetLastClickedParamForPTAutomation(), 3);
  EXPECT_EQ(g.GetLastClickedParamForPTAutomation(), -1);
  EXPECT_EQ(g.GetParamIdxForPTAutomation(120, 20), -1);  // meter
  EXPECT_EQ(g.GetParamIdxForPTAutomation(5, 90), -1);    // background
  EXPECT_EQ(g.GetParamIdxForPTAutomation(500, 5), -1);   // outside
  EXPECT_EQ(g.GetLastClickedParamForPTAutomation(), -1);
}

// Mouse-over is off until enabled, and OnMouseOver then returns false and records no index. Once
// enabled, moving from the probe to the knob sends the probe OnMouseOut, and moving over nothing
// keeps the last index and sends no out.
TEST_F(DispatchFixture, MouseOver)
{
  EXPECT_FALSE(g.OnMouseOver(70, 20, &left));
  EXPECT_EQ(g.MouseOverIdx(), -1);
  EXPECT_TRUE(probe->mOvers.empty());

  g.EnableMouseOver(true);
  EXPECT_TRUE(g.OnMouseOver(70, 20, &left));
  EXPECT_EQ(g.MouseOverIdx(), 2);
  EXPECT_TRUE(g.OnMouseOver(20, 20, &left));
  EXPECT_EQ(probe->mOuts, 1);
  EXPECT_EQ(g.MouseOverIdx(), 1);
  EXPECT_TRUE(g.OnMouseOver(500, 500, &left));  // nothing: index kept, no out
  EXPECT_EQ(g.MouseOverIdx(), 1);

  // A grayed probe is passed over in favour of the background unless SetMOWhenGrayed lets it still
  // take mouse-over.
  probe->GrayOut(true);
  EXPECT_TRUE(g.OnMouseOver(70, 20, &left));
  EXPECT_EQ(g.MouseOverIdx(), 0);  // grayed: falls to the background
  probe->SetMOWhenGrayed(true);
  EXPECT_TRUE(g.OnMouseOver(70, 20, &left));
  EXPECT_EQ(g.MouseOverIdx(), 2);
}

}  // namespace
