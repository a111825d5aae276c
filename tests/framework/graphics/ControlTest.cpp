// Controls: frame choice, rectangles, drags with gearing, wheel, double
// click, hit tests, graying, clamping, user input, display controls and
// auxiliary values.
#include "EditorFixture.h"
#include "RecordingPlug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The abstract knob made drawable for tests.
class PlainKnob : public IKnobControl {
public:
  using IKnobControl::IKnobControl;
  // Returning true without painting lets the knob's value and input logic be tested on their own.
  bool Draw(IGraphics*) override { return true; }
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The expectations fit frame = 1 + round(value × (frames − 1)), clamped to 1..frames. So 0.5 of 31
// gives 1 + 15 = 16, 0.0166 gives 1 + round(0.498) = 1 and 0.017 gives 1 + round(0.51) = 2, while
// 0.25 of 3 lands on the half and rounds up to 2. NaN, negative values and counts of one or fewer
// all give frame 1.
TEST(ControlFrames, ValueToFrame)
{
  struct Case {
    double value;
    int frames;
    int expected;
  };
  const Case cases[] = {
      {0.0, 31, 1},   {0.5, 31, 16}, {1.0, 31, 31}, {1.0001, 31, 31}, {1.835, 31, 31}, {0.0166, 31, 1},
      {0.017, 31, 2}, {-0.5, 31, 1}, {kNaN, 31, 1}, {kInf, 31, 31},   {-kInf, 31, 1},  {0.5, 3, 2},
      {0.24, 3, 1},   {0.25, 3, 2},  {0.7, 1, 1},   {0.7, 0, 1},      {kNaN, 0, 1},    {0.9, -4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << ", " << c.frames << " frames");
    EXPECT_EQ(IControlFrameForValue(c.value, c.frames), c.expected);
  }
}

struct DrawnFrameFixture : testing::Test {
  RecordingPlug plug;
  IGraphicsHeadless g{&plug, 64, 64};
  std::unique_ptr<PIX_MemBitmap> strip = MakeStrip(16, 8, 31);

  void SetUp() override { g.PrepDraw(); }
  // Redraws the whole 64×64 surface and reads the pixel one inside the control's top-left corner,
  // so the frame found is the one the control actually drew, not its stored value.
  int FrameShown(IControl* c)
  {
    IRECT area(0, 0, 64, 64);
    g.Draw(&area);
    return FrameOfPixel(g.GetDrawBitmap()->getPixel(c->GetRECT().left + 1, c->GetRECT().top + 1));
  }
};

TEST_F(DrawnFrameFixture, KnobAndBitmapShowTheValuesFrame)
{
  auto* knob = new IKnobMultiControl(&plug, 0, 0, 0, StripRecord(strip.get(), 31));
  auto* meter = new IBitmapControl(&plug, 20, 0, -1, StripRecord(strip.get(), 31));
  g.AttachControl(knob);
  const int meterIdx = g.AttachControl(meter);
  // Each rectangle is one frame of the strip, 16 wide and 8 tall, at the given corner.
  EXPECT_EQ(knob->GetRECT(), IRECT(0, 0, 16, 8));
  EXPECT_EQ(meter->GetRECT(), IRECT(20, 0, 36, 8));

  // 0.52 × 30 = 15.6 rounds to 16, giving frame 17, and 1.4 clamps to frame 31.
  const struct {
    double value;
    int frame;
  } steps[] = {{0.5, 16}, {1.0, 31}, {1.4, 31}, {kNaN, 1}, {0.0, 1}, {0.52, 17}};
  // The first value from the plug-in only records the default, so these zeros go first to make
  // every step below a real change.
  g.SetParameterFromPlug(0, 0.0, true);
  g.SetControlFromPlug(meterIdx, 0.0);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.value);
    g.SetParameterFromPlug(0, s.value, true);
    g.SetControlFromPlug(meterIdx, s.value);
    EXPECT_EQ(FrameShown(knob), s.frame);
    EXPECT_EQ(FrameShown(meter), s.frame);
  }
}

TEST_F(DrawnFrameFixture, SingleFrameAndFramelessStrips)
{
  auto bg = MakeStrip(10, 10, 1);
  auto* single = new IBitmapControl(&plug, 0, 0, -1, StripRecord(bg.get(), 1));
  // A strip that claims no frames: one frame, the whole image.
  auto* frameless = new IKnobMultiControl(&plug, 20, 20, 0, StripRecord(strip.get(), 0));
  g.AttachControl(single);
  g.AttachControl(frameless);
  // With no frames the rectangle is the whole strip, 8 × 31 = 248 rows tall, and that image is
  // frame 1.
  EXPECT_EQ(frameless->GetRECT(), IRECT(20, 20, 36, 20 + 8 * 31));
  // As above, the zeros only set the defaults, so the values of 1.0 are real changes, and both
  // controls still show frame 1.
  g.SetParameterFromPlug(0, 0.0, true);
  g.SetParameterFromPlug(0, 1.0, true);
  g.SetControlFromPlug(0, 0.0);
  g.SetControlFromPlug(0, 1.0);
  EXPECT_EQ(FrameShown(single), 1);
  EXPECT_EQ(FrameShown(frameless), 1);
}

TEST(ControlRect, StripRectangleUsesWholeFramesOnly)
{
  PIX_MemBitmap img(50, 1000);
  IBitmapControl c(nullptr, 7, 9, -1, IBitmap(&img, 50, 1000, 31, false));
  EXPECT_EQ(c.GetRECT(), IRECT(7, 9, 57, 9 + 32));  // 1000 / 31 = 32.26
  EXPECT_EQ(c.GetHitRECT(), c.GetRECT());
  // Side-by-side strips still take the whole width.
  IKnobMultiControl k(nullptr, 0, 0, 0, IBitmap(&img, 50, 1000, 5, true));
  // The frame count divides the height here as well: 1000 / 5 = 200 rows, while the width stays
  // 50.
  EXPECT_EQ(k.GetRECT(), IRECT(0, 0, 50, 200));
}

// ---------------------------------------------------------------- input on a knob

struct KnobFixture : testing::Test {
  RecordingPlug plug;
  PIX_MemBitmap img{40, 40 * 31};
  // The knob is one 40-pixel frame tall, which sets the drag scale in the tests below.
  IKnobMultiControl knob{&plug, 0, 0, 0, IBitmap(&img, 40, 40 * 31, 31, false)};

  void SetUp() override { knob.SetValueFromPlug(0.0); }
  // Sends the given number of identical drags of dY pixels each; the default modifier is a plain
  // left button.
  void Drag(int steps, int dY, IMouseMod mod = IMouseMod(true))
  {
    for (int i = 0; i < steps; ++i) knob.OnMouseDrag(0, 0, 0, dY, &mod);
  }
};

// For this 40-pixel knob a full sweep takes 160 pixels, so each pixel up adds 1/160. The ten drags
// past the top are still reported, 170 values in all, the last ones clamped to 1.0, which
// parameter 0 shows as 100. Forty pixels down then take 40/160 = 0.25 off.
TEST_F(KnobFixture, DragOverFourHeightsSweepsTheRange)
{
  Drag(160, -1);
  EXPECT_NEAR(knob.GetValue(), 1.0, 1e-9);
  Drag(10, -1);
  EXPECT_DOUBLE_EQ(knob.GetValue(), 1.0);  // clamped
  const std::vector<double> told = plug.GUIValues();
  ASSERT_EQ(told.size(), 170u);  // the plug-in hears every step
  EXPECT_NEAR(told[0], 1.0 / 160, 1e-12);
  EXPECT_DOUBLE_EQ(told.back(), 1.0);
  EXPECT_NEAR(plug.GetParamAtIdx(0)->GetValue(), 100.0, 1e-9);

  Drag(40, 1);  // down lowers it
  EXPECT_NEAR(knob.GetValue(), 0.75, 1e-9);
}

// Either modifier makes a pixel worth 1/1600, so each run of 160 pixels moves the value by 0.1:
// first to 0.1, then to 0.2.
TEST_F(KnobFixture, ControlOrShiftMakesTheDragTenTimesFiner)
{
  Drag(160, -1, IMouseMod(true, false, false, true));
  EXPECT_NEAR(knob.GetValue(), 0.1, 1e-9);
  Drag(160, -1, IMouseMod(true, false, true, false));
  EXPECT_NEAR(knob.GetValue(), 0.2, 1e-9);
}

TEST(KnobDrag, HorizontalKnobFollowsX)
{
  RecordingPlug plug;
  // A horizontal knob 50 wide with gearing 2.0 takes 100 pixels for the full range, so 25 pixels
  // to the right give 0.25.
  PlainKnob knob(&plug, IRECT(0, 0, 50, 10), 0, DirectionHorizontal, 2.0);
  knob.SetValueFromPlug(0.0);
  IMouseMod mod(true);
  knob.OnMouseDrag(0, 0, 25, 0, &mod);
  EXPECT_DOUBLE_EQ(knob.GetValue(), 0.25);
  knob.OnMouseDrag(0, 0, 0, -40, &mod);  // vertical movement is ignored
  EXPECT_DOUBLE_EQ(knob.GetValue(), 0.25);
}

// Zero height on the vertical knob and zero width on the horizontal one leave the drag with no
// scale, so the value stays put and the plug-in hears nothing.
TEST(KnobDrag, ZeroSizedKnobChangesNothing)
{
  RecordingPlug plug;
  PlainKnob flat(&plug, IRECT(10, 10, 30, 10), 0);
  PlainKnob thin(&plug, IRECT(10, 10, 10, 30), 1, DirectionHorizontal);
  for (PlainKnob* k : {&flat, &thin}) {
    k->SetValueFromPlug(0.5);
    IMouseMod mod(true);
    k->OnMouseDrag(0, 0, 3, -3, &mod);
    k->OnMouseDrag(0, 0, 0, 0, &mod);
    EXPECT_DOUBLE_EQ(k->GetValue(), 0.5);
  }
  EXPECT_TRUE(plug.GUIValues().empty());
}

// A plain notch moves the value 0.01 and a fine one 0.001. Three notches give 0.03, then 0.033,
// and −10 and 500 notches clamp at the ends. All four turns reach the plug-in, but a wheel opens
// no host gesture.
TEST_F(KnobFixture, WheelStepsAndClamp)
{
  IMouseMod plain;
  IMouseMod fine(false, false, false, true);
  knob.OnMouseWheel(0, 0, &plain, 3);
  EXPECT_NEAR(knob.GetValue(), 0.03, 1e-12);
  knob.OnMouseWheel(0, 0, &fine, 3);
  EXPECT_NEAR(knob.GetValue(), 0.033, 1e-12);
  knob.OnMouseWheel(0, 0, &plain, -10);
  EXPECT_DOUBLE_EQ(knob.GetValue(), 0.0);
  knob.OnMouseWheel(0, 0, &plain, 500);
  EXPECT_DOUBLE_EQ(knob.GetValue(), 1.0);
  EXPECT_EQ(plug.GUIValues().size(), 4u);
  EXPECT_TRUE(plug.Gestures().empty());
}

// The first value from the plug-in becomes the default and later values leave it alone, so the
// double click returns to 0.3, not 0.8, and parameter 2 shows that as 30. Before any value arrives
// there is no default to restore.
TEST(ControlDoubleClick, RestoresTheFirstValueFromThePlugIn)
{
  RecordingPlug plug;
  ProbeControl c(&plug, IRECT(0, 0, 10, 10), 2);
  IMouseMod mod(true);
  c.OnMouseDblClick(1, 1, &mod);  // no default yet: nothing
  EXPECT_DOUBLE_EQ(c.GetValue(), 0.0);
  EXPECT_TRUE(plug.GUIValues().empty());

  c.SetValueFromPlug(0.3);
  c.SetValueFromPlug(0.8);
  c.OnMouseDblClick(1, 1, &mod);
  EXPECT_DOUBLE_EQ(c.GetValue(), 0.3);
  ASSERT_EQ(plug.GUIValues(), std::vector<double>{0.3});
  EXPECT_NEAR(plug.GetParamAtIdx(2)->GetValue(), 30.0, 1e-9);
}

// The right and bottom edges lie outside, so x 10..29 and y 20..39 hit. An all-zero rectangle
// contains no point.
TEST(ControlHit, HalfOpenEdgesAndAllZeroRectangle)
{
  ProbeControl c(nullptr, IRECT(10, 20, 30, 40));
  EXPECT_TRUE(c.IsHit(10, 20));
  EXPECT_TRUE(c.IsHit(29, 39));
  EXPECT_FALSE(c.IsHit(30, 39));
  EXPECT_FALSE(c.IsHit(29, 40));
  ProbeControl none(nullptr, IRECT());
  EXPECT_FALSE(none.IsHit(0, 0));
}

TEST(ControlState, GrayOutHideClampAndUserInput)
{
  RecordingPlug plug;
  ProbeControl c(&plug, IRECT(0, 0, 10, 10), 1);
  c.SetValueFromPlug(0.2);
  c.SetClean();

  // Graying sets the blend weight to 0.25 and marks the control for redraw.
  c.GrayOut(true);
  EXPECT_FLOAT_EQ(c.GetBlend().weight, 0.25f);
  EXPECT_TRUE(c.IsDirty());
  c.GrayOut(false);
  EXPECT_FLOAT_EQ(c.GetBlend().weight, 1.0f);
  PlainKnob halfWeight(&plug, IRECT(0, 0, 5, 5), 0, DirectionVertical, 4.0,
                       IChannelBlend(BlendMethodAlpha, 0.5f));
  // Ungraying sets the weight to 1.0, whatever weight was given at construction.
  halfWeight.GrayOut(false);
  EXPECT_FLOAT_EQ(halfWeight.GetBlend().weight, 1.0f);

  // Hide marks for two redraws.
  c.SetClean();
  c.Hide(true);
  EXPECT_TRUE(c.IsHidden());
  // One SetClean uses up only one of the two redraws; the second one cleans the control.
  c.SetClean();
  EXPECT_TRUE(c.IsDirty());
  c.SetClean();
  EXPECT_FALSE(c.IsDirty());

  // A lower clamp above the upper one wins.
  c.SetClamp(0.6, 0.4);
  // The clamp is applied when the control is marked dirty. 0.2 lies below the lower bound 0.6 and
  // is raised to it, even though 0.6 exceeds the upper bound 0.4.
  c.SetDirty(false);
  EXPECT_DOUBLE_EQ(c.GetValue(), 0.6);
  c.SetClamp(0.0, 1.0);

  // User input: only a change is taken, pushed, and drawn twice.
  c.SetClean();
  c.SetClean();
  // 0.6 equals the value already held after clamping, so nothing changes and nothing is sent.
  c.SetValueFromUserInput(0.6);
  EXPECT_FALSE(c.IsDirty());
  c.SetValueFromUserInput(0.9);
  EXPECT_EQ(plug.GUIValues(), std::vector<double>{0.9});
  c.SetClean();
  EXPECT_TRUE(c.IsDirty());
  c.SetClean();
  EXPECT_FALSE(c.IsDirty());
}

TEST(ControlDisplays, ValueAndNameDisplaysFollowPushedValues)
{
  RecordingPlug plug;
  IText style;
  ITextControl valueDisplay(&plug, IRECT(0, 20, 40, 30), style);
  ITextControl nameDisplay(&plug, IRECT(0, 30, 40, 40), style, "Param");
  ProbeControl knob(&plug, IRECT(0, 0, 10, 10), 0);
  knob.SetValueDisplayControl(&valueDisplay);
  knob.SetNameDisplayControl(&nameDisplay);
  valueDisplay.SetClean();
  nameDisplay.SetClean();

  knob.SetValueFromUserInput(0.5);
  // Parameter 0 at 0.5 is shown as 50.00 with its label.
  EXPECT_STREQ(valueDisplay.GetTextForDisplay(), "50.00 dB");
  EXPECT_TRUE(valueDisplay.IsDirty());
  EXPECT_FALSE(nameDisplay.IsDirty());  // same name: left alone

  // A long label and value are each cut to their field; nothing overruns.
  RecordingPlug wide(1);
  wide.GetParamAtIdx(0)->InitDouble("N", 0.0, -1e40, 1e40, 0.01, "0123456789012345678901234567890123456789");
  ProbeControl wideKnob(&wide, IRECT(0, 0, 10, 10), 0);
  wideKnob.SetValueDisplayControl(&valueDisplay);
  wideKnob.SetValueFromUserInput(1.0);  // 1e40, wider than its field
  const std::string shown = valueDisplay.GetTextForDisplay();
  EXPECT_LE(shown.size(), 63u);
  // The label after the first space keeps only its first 31 characters, and the whole text stays
  // within 63.
  EXPECT_EQ(shown.substr(shown.find(' ') + 1), "0123456789012345678901234567890");

  // Display texts themselves are bounded copies.
  valueDisplay.SetTextFromPlug(std::string(500, 'x').c_str());
  // Of 500 characters in, 127 are kept.
  EXPECT_EQ(std::string(valueDisplay.GetTextForDisplay()), std::string(127, 'x'));
}

TEST(ControlAux, AuxValuesFromThePlugInAndBadIndex)
{
  RecordingPlug plug;
  IGraphicsHeadless g(&plug, 10, 10);
  auto* c = new ProbeControl(&plug, IRECT(0, 0, 10, 10), 0);
  // The first aux slot follows parameter 3, so AuxParamIdx answers 0 for parameter 3 and −1 for a
  // parameter never added.
  c->AddAuxParam(3);
  g.AttachControl(c);
  c->SetValueFromPlug(0.1);
  c->SetClean();
  EXPECT_EQ(c->AuxParamIdx(3), 0);
  EXPECT_EQ(c->AuxParamIdx(4), -1);
  // A value for parameter 3 from the editor reaches the aux slot, dirties the control and asks for
  // a redraw after the next clean.
  g.SetParameterFromPlug(3, 0.7, true);
  EXPECT_DOUBLE_EQ(c->GetAuxParam(0)->mValue.load(), 0.7);
  EXPECT_TRUE(c->IsDirty());
  EXPECT_TRUE(c->RedrawAfterClean());

  // Only aux slot 0 exists, so index 1 fails the assertion and ends the process, which
  // EXPECT_DEATH runs in a child and matches against the message.
  EXPECT_DEATH(c->SetAuxParamValueFromPlug(1, 0.5),
               "framework/IControl:166: failed assertion `idx > -1 && idx < mAuxParams\\.GetSize\\(\\)'");
}

}  // namespace
