// The editor core: bitmap drawing (blend to kit mode, frame offsets,
// clipping), dirty tracking and the redraw, values from the plug-in, the
// control list and Resize.
#include "EditorFixture.h"
#include "RecordingPlug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Draws one frame, or one source offset, of a strip with a given blend.
class StripProbe : public IControl {
public:
  // A null blend means DrawBitmap gets no blend record; otherwise a copy is kept, so the caller's
  // record may go out of scope.
  StripProbe(const IRECT& r, const IBitmap& bmp, int frame, const IChannelBlend* blend)
    : IControl(nullptr, r), mBmp(bmp), mFrame(frame), mUseBlend(blend != nullptr)
  {
    if (blend) mBlend = *blend;
  }
  bool Draw(IGraphics* g) override
  {
    ++mDraws;
    // A non-negative mSrcX selects the overload that draws from the source offset (mSrcX, mSrcY)
    // instead of a frame number.
    if (mSrcX >= 0) return g->DrawBitmap(&mBmp, &mDrawRect, mSrcX, mSrcY, mUseBlend ? &mBlend : nullptr);
    return g->DrawBitmap(&mBmp, &mDrawRect, mFrame, mUseBlend ? &mBlend : nullptr);
  }
  IBitmap mBmp;
  int mFrame;
  bool mUseBlend;
  int mSrcX = -1, mSrcY = -1;
  int mDraws = 0;
};

PIX_Pixel SurfacePixel(IGraphics& g, int x, int y) { return g.GetDrawBitmap()->getPixel(x, y); }

// Each case draws a one-pixel source onto a filled two-pixel surface and compares the result with
// PIX_Blit run by hand in the expected mode and weight. No record means alpha at weight 1. Method
// 7, none of the named methods, also draws with alpha.
TEST(EditorDrawBitmap, BlendMethodPicksKitModeAndWeight)
{
  const PIX_Pixel S = PIX_MakePixel(128, 200, 100, 30);
  const PIX_Pixel D = PIX_MakePixel(200, 50, 100, 200);
  PIX_MemBitmap src(1, 1);
  src.setPixel(0, 0, S);

  struct Case {
    int method;  // -1: no blend record
    float weight;
    int expectedMode;
  };
  const Case cases[] = {
      {-1, 1.0f, PIX_BLIT_ALPHA},
      {BlendMethodAlpha, 1.0f, PIX_BLIT_ALPHA},
      {BlendMethodAlpha, 0.5f, PIX_BLIT_ALPHA},
      {BlendMethodCopy, 1.0f, PIX_BLIT_COPY},
      {BlendMethodCopy, 0.5f, PIX_BLIT_COPY},
      {BlendMethodAdd, 1.0f, PIX_BLIT_ADD},
      {BlendMethodAdd, 0.3f, PIX_BLIT_ADD},
      {BlendMethodDodge, 1.0f, PIX_BLIT_DODGE},
      {BlendMethodDodge, 0.7f, PIX_BLIT_DODGE},
      {7, 1.0f, PIX_BLIT_ALPHA},
      {7, 0.5f, PIX_BLIT_ALPHA},
  };
  RecordingPlug plug;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " weight " << c.weight);
    // A fresh editor per case keeps any state from carrying over between cases.
    IGraphicsHeadless g(&plug, 2, 1);
    g.PrepDraw();
    g.GetDrawBitmap()->fill(D);
    IChannelBlend blend(c.method, c.weight);
    g.AttachControl(
        new StripProbe(IRECT(0, 0, 1, 1), IBitmap(&src, 1, 1), 1, c.method < 0 ? nullptr : &blend));
    IRECT area(0, 0, 2, 1);
    g.Draw(&area);

    PIX_MemBitmap ref(1, 1);
    ref.setPixel(0, 0, D);
    PIX_Blit(&ref, &src, 0, 0, 0, 0, 1, 1, c.method < 0 ? 1.0f : c.weight, c.expectedMode);
    EXPECT_EQ(SurfacePixel(g, 0, 0), ref.getPixel(0, 0));
    EXPECT_EQ(SurfacePixel(g, 1, 0), D);  // outside the control
  }
}

// At weight 0 every method leaves the destination pixel as it was. Copy at full weight writes the
// source pixel unchanged, its first channel of 0 included, rather than blending it.
TEST(EditorDrawBitmap, ZeroWeightDrawsNothingAndCopyKeepsTransparency)
{
  RecordingPlug plug;
  PIX_MemBitmap src(1, 1);
  src.setPixel(0, 0, PIX_MakePixel(0, 10, 20, 30));
  const PIX_Pixel D = PIX_MakePixel(255, 1, 2, 3);
  for (int method : {BlendMethodAlpha, BlendMethodCopy, BlendMethodAdd, BlendMethodDodge}) {
    SCOPED_TRACE(method);
    IGraphicsHeadless g(&plug, 1, 1);
    g.PrepDraw();
    g.GetDrawBitmap()->fill(D);
    IChannelBlend zero(method, 0.0f);
    g.AttachControl(new StripProbe(IRECT(0, 0, 1, 1), IBitmap(&src, 1, 1), 1, &zero));
    IRECT area(0, 0, 1, 1);
    g.Draw(&area);
    EXPECT_EQ(SurfacePixel(g, 0, 0), D);
  }
  IGraphicsHeadless g(&plug, 1, 1);
  g.PrepDraw();
  g.GetDrawBitmap()->fill(D);
  IChannelBlend copy(BlendMethodCopy, 1.0f);
  g.AttachControl(new StripProbe(IRECT(0, 0, 1, 1), IBitmap(&src, 1, 1), 1, &copy));
  IRECT area(0, 0, 1, 1);
  g.Draw(&area);
  EXPECT_EQ(SurfacePixel(g, 0, 0), PIX_MakePixel(0, 10, 20, 30));
}

// A strip whose pixel at row y has red = y (and green = column), so the
// surface shows which source row landed where.
std::unique_ptr<PIX_MemBitmap> RowCodedStrip(int w, int h)
{
  auto bmp = std::make_unique<PIX_MemBitmap>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bmp->setPixel(x, y, PIX_MakePixel(255, y, x, 7));
  return bmp;
}

// The expected rows fit an offset of round((frame − 1) × stripH / frames). Frame 2 of 3 in 100
// rows starts at 33 (from 33.3) and frame 3 at 67 (from 66.7). 217 rows in 31 frames give exactly
// 7 rows per frame, so frame 16 starts at row 105. Frame 0 draws frame 1, a frame past the count
// draws nothing, and strips of one or no frames draw from row 0.
TEST(EditorDrawBitmap, FrameOffsets)
{
  RecordingPlug plug;
  const PIX_Pixel untouched = PIX_MakePixel(255, 250, 250, 250);
  struct Case {
    int stripH, frames, frame;
    int expectedRow;  // -1: nothing drawn
  };
  const Case cases[] = {
      {100, 3, 1, 0},        {100, 3, 0, 0},     {100, 3, 2, 33},    {100, 3, 3, 67},
      {100, 3, 4, -1},       {31 * 7, 31, 1, 0}, {31 * 7, 31, 2, 7}, {31 * 7, 31, 16, 105},
      {31 * 7, 31, 31, 210}, {50, 1, 5, 0},  // a one-frame strip draws from its top whatever the frame
      {50, 0, 3, 0},                         // no frames counts as one frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stripH << " rows, " << c.frames << " frames, frame " << c.frame);
    auto strip = RowCodedStrip(4, c.stripH);
    IGraphicsHeadless g(&plug, 4, 4);
    g.PrepDraw();
    g.GetDrawBitmap()->fill(untouched);
    g.AttachControl(new StripProbe(IRECT(0, 0, 4, 2), IBitmap(strip.get(), 4, c.stripH, c.frames, false),
                                   c.frame, nullptr));
    IRECT area(0, 0, 4, 4);
    g.Draw(&area);
    if (c.expectedRow < 0) {
      EXPECT_EQ(SurfacePixel(g, 0, 0), untouched);
    } else {
      EXPECT_EQ(PIX_Red(SurfacePixel(g, 0, 0)), c.expectedRow);
      // The pixel one row lower must come from the next source row, so the frame is drawn row by
      // row from its offset.
      EXPECT_EQ(PIX_Red(SurfacePixel(g, 3, 1)), c.expectedRow + 1);
    }
  }
}

// The frames lie side by side, 10 columns each in a 30-wide strip, so frame 3 starts at column 20
// and the last surface column shows column 29.
TEST(EditorDrawBitmap, SideBySideFramesOffsetAcross)
{
  RecordingPlug plug;
  auto strip = std::make_unique<PIX_MemBitmap>(30, 2);
  for (int x = 0; x < 30; ++x)
    for (int y = 0; y < 2; ++y) strip->setPixel(x, y, PIX_MakePixel(255, x, 0, 0));
  IGraphicsHeadless g(&plug, 10, 2);
  g.PrepDraw();
  g.AttachControl(new StripProbe(IRECT(0, 0, 10, 2), IBitmap(strip.get(), 30, 2, 3, true), 3, nullptr));
  IRECT area(0, 0, 10, 2);
  g.Draw(&area);
  EXPECT_EQ(PIX_Red(SurfacePixel(g, 0, 0)), 20);
  EXPECT_EQ(PIX_Red(SurfacePixel(g, 9, 1)), 29);
}

// The control at (10,10) draws from source (5,7), so surface (39,39) shows source (34,36). The
// area (0,0,40,40) cuts the drawing at column and row 40, and nothing lands left of the control.
TEST(EditorDrawBitmap, ClipsToTheDrawnArea)
{
  RecordingPlug plug;
  auto src = std::make_unique<PIX_MemBitmap>(80, 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) src->setPixel(x, y, PIX_MakePixel(255, x, y, 1));
  const PIX_Pixel untouched = PIX_MakePixel(255, 250, 250, 250);

  IGraphicsHeadless g(&plug, 64, 64);
  g.PrepDraw();
  g.GetDrawBitmap()->fill(untouched);
  auto* probe = new StripProbe(IRECT(10, 10, 60, 60), IBitmap(src.get(), 80, 80), 1, nullptr);
  probe->mSrcX = 5;
  probe->mSrcY = 7;
  g.AttachControl(probe);
  IRECT area(0, 0, 40, 40);
  g.Draw(&area);
  EXPECT_EQ(SurfacePixel(g, 10, 10), PIX_MakePixel(255, 5, 7, 1));
  EXPECT_EQ(SurfacePixel(g, 39, 39), PIX_MakePixel(255, 34, 36, 1));
  EXPECT_EQ(SurfacePixel(g, 40, 39), untouched);
  EXPECT_EQ(SurfacePixel(g, 39, 40), untouched);
  EXPECT_EQ(SurfacePixel(g, 9, 10), untouched);

  // With an empty area nothing is drawn at all.
  g.GetDrawBitmap()->fill(untouched);
  IRECT none;
  g.Draw(&none);
  EXPECT_EQ(SurfacePixel(g, 10, 10), untouched);
  // The empty area did not call the control's Draw again.
  EXPECT_EQ(probe->mDraws, 1);
}

TEST(EditorDraw, ControlsMeetingTheAreaFromTheAreasSide)
{
  RecordingPlug plug;
  auto strip = MakeStrip(50, 50, 1);
  IGraphicsHeadless g(&plug, 200, 100);
  g.PrepDraw();
  const PIX_Pixel untouched = PIX_MakePixel(255, 250, 250, 250);
  g.GetDrawBitmap()->fill(untouched);
  auto* touching = new StripProbe(IRECT(100, 0, 150, 50), StripRecord(strip.get(), 1), 1, nullptr);
  auto* left = new StripProbe(IRECT(-50, 0, 0, 50), StripRecord(strip.get(), 1), 1, nullptr);
  g.AttachControl(touching);
  g.AttachControl(left);
  IRECT area(0, 0, 100, 100);
  g.Draw(&area);
  // The area touches the control's left edge: its Draw runs, its bitmap
  // (clipped from the control's side) draws nothing.
  EXPECT_EQ(touching->mDraws, 1);
  EXPECT_EQ(SurfacePixel(g, 100, 0), untouched);
  // The left control ends at x 0, where the area begins, so its Draw never runs.
  EXPECT_EQ(left->mDraws, 0);
}

// ---------------------------------------------------------------- dirty tracking

struct DirtyFixture : testing::Test {
  RecordingPlug plug;
  IGraphicsHeadless g{&plug, 100, 100};
  ProbeControl* a = nullptr;
  ProbeControl* b = nullptr;

  void SetUp() override
  {
    g.PrepDraw();
    a = new ProbeControl(&plug, IRECT(0, 0, 10, 10), 0);
    b = new ProbeControl(&plug, IRECT(50, 50, 60, 60), 1);
    g.AttachControl(a);
    g.AttachControl(b);
    g.SetParameterFromPlug(0, 0.25, true);  // first values: defaults only
    g.SetParameterFromPlug(1, 0.5, true);
    // The first tick draws both new controls once.
    Tick();
  }
  // One timer tick: the dirty union, drawn.
  bool Tick()
  {
    IRECT area;
    // Returns false without drawing when nothing is dirty; otherwise it draws only the union of
    // the dirty rectangles.
    if (!g.IsDirty(&area)) return false;
    g.Draw(&area);
    return true;
  }
};

TEST_F(DirtyFixture, FreshControlsAreDrawnOnceThenClean)
{
  EXPECT_EQ(a->mDraws, 1);
  EXPECT_EQ(b->mDraws, 1);
  IRECT area;
  EXPECT_FALSE(g.IsDirty(&area));
  // With nothing dirty, the area is left empty.
  EXPECT_TRUE(area.IsEmpty());
}

TEST_F(DirtyFixture, FirstValueOnlyRecordsTheDefault)
{
  EXPECT_DOUBLE_EQ(a->GetValue(), 0.25);
  EXPECT_DOUBLE_EQ(a->GetDefaultValue(), 0.25);
  EXPECT_FALSE(a->IsDirty());
}

// A value from the plug-in keeps the control dirty for two redraws. After the first tick it is
// still dirty but has already drawn 0.75, after the second it is clean, and the third tick finds
// nothing: three draws in all.
TEST_F(DirtyFixture, ValueFromPlugStaysDirtyForTwoRedraws)
{
  g.SetParameterFromPlug(0, 0.75, true);
  EXPECT_TRUE(a->IsDirty());
  EXPECT_TRUE(Tick());
  EXPECT_TRUE(a->IsDirty());
  EXPECT_DOUBLE_EQ(a->mValueAtDraw, 0.75);
  EXPECT_TRUE(Tick());
  EXPECT_FALSE(a->IsDirty());
  EXPECT_FALSE(Tick());
  EXPECT_EQ(a->mDraws, 3);

  // The same value again changes nothing; a NaN is taken every time.
  g.SetParameterFromPlug(0, 0.75, true);
  EXPECT_FALSE(a->IsDirty());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN never equals the held value, so every NaN counts as a change.
  g.SetParameterFromPlug(0, nan, true);
  EXPECT_TRUE(a->IsDirty());
  Tick();
  Tick();
  EXPECT_FALSE(a->IsDirty());
  g.SetParameterFromPlug(0, nan, true);
  EXPECT_TRUE(a->IsDirty());
}

TEST_F(DirtyFixture, StrictDrawCleansOnlyWhatItDrewAndHiddenControls)
{
  // A value arrives for b after the tick chose a's area, before the draw.
  g.SetParameterFromPlug(0, 0.9, true);
  IRECT area;
  ASSERT_TRUE(g.IsDirty(&area));
  // Only a is dirty at this point, so the chosen area is a's rectangle alone.
  EXPECT_EQ(area, IRECT(0, 0, 10, 10));
  g.SetParameterFromPlug(1, 0.1, true);
  g.Draw(&area);
  EXPECT_EQ(b->mDraws, 1);
  EXPECT_TRUE(b->IsDirty());  // not drawn, so not cleaned: shown next tick
  IRECT next;
  ASSERT_TRUE(g.IsDirty(&next));
  // The next union covers a, still due its second redraw, and b: (0,0,60,60).
  EXPECT_EQ(next, IRECT(0, 0, 60, 60));
  g.Draw(&next);
  EXPECT_EQ(b->mDraws, 2);
  EXPECT_DOUBLE_EQ(b->mValueAtDraw, 0.1);

  // A hidden dirty control counts for the area, and is cleaned undrawn.
  Tick();
  // Hidden b still adds its rectangle to the dirty area. Two draws of an area that misses it use
  // up its two redraws without calling its Draw.
  b->Hide(true);
  IRECT hiddenArea;
  EXPECT_TRUE(g.IsDirty(&hiddenArea));
  EXPECT_EQ(hiddenArea, IRECT(50, 50, 60, 60));
  const int drawsBefore = b->mDraws;
  IRECT elsewhere(0, 0, 10, 10);
  g.Draw(&elsewhere);
  g.Draw(&elsewhere);
  EXPECT_FALSE(b->IsDirty());
  EXPECT_EQ(b->mDraws, drawsBefore);
}

// A control without area is not "empty", so it widens the dirty area, yet an
// area that starts at its edge never meets it: it must still come clean, or
// every timer tick would redraw and show the editor again.
TEST(EditorDraw, ControlWithoutAreaDoesNotStayDirty)
{
  RecordingPlug plug;
  IGraphicsHeadless g(&plug, 100, 100);
  g.PrepDraw();
  auto* line = new ProbeControl(&plug, IRECT(0, 0, 0, 10));
  auto* flat = new ProbeControl(&plug, IRECT(20, 30, 40, 30));
  g.AttachControl(line);
  g.AttachControl(flat);
  // After a few ticks every control has had its chance to come clean, and the check below confirms
  // that nothing stays dirty.
  for (int tick = 0; tick < 3; ++tick) {
    IRECT area;
    if (g.IsDirty(&area)) g.Draw(&area);
  }
  IRECT area;
  EXPECT_FALSE(g.IsDirty(&area));
  EXPECT_FALSE(line->IsDirty());
  EXPECT_FALSE(flat->IsDirty());
}

// An empty area draws no control, yet the screen is shown each time, and Draw returns the screen's
// answer: false while the window is closed, true once it is open. a was not drawn, so it stays
// dirty.
TEST_F(DirtyFixture, EmptyAreaDrawsNothingButShowsTheScreen)
{
  g.SetAllControlsDirty();
  IRECT none;
  const int shown = g.mDrawScreenCount;
  EXPECT_FALSE(g.Draw(&none));  // closed: the screen answers false
  g.OpenWindow(nullptr, nullptr, 0, 0);
  EXPECT_TRUE(g.Draw(&none));
  EXPECT_EQ(g.mDrawScreenCount, shown + 2);
  EXPECT_EQ(a->mDraws, 1);
  EXPECT_TRUE(a->IsDirty());  // not drawn, still waiting
}

// With no controls Draw returns true at once and never shows the screen.
TEST(EditorDraw, NoControlsReturnsTrueWithoutShowing)
{
  RecordingPlug plug;
  IGraphicsHeadless g(&plug, 10, 10);
  g.PrepDraw();
  IRECT area(0, 0, 10, 10);
  EXPECT_TRUE(g.Draw(&area));
  EXPECT_EQ(g.mDrawScreenCount, 0);
}

TEST_F(DirtyFixture, ControlValuesFromThePlugIn)
{
  // Out-of-range control indices change nothing.
  g.SetControlFromPlug(-1, 0.5);
  g.SetControlFromPlug(2, 0.5);
  EXPECT_FALSE(a->IsDirty() || b->IsDirty());
  g.SetControlFromPlug(1, 0.7);
  EXPECT_TRUE(b->IsDirty());
  EXPECT_DOUBLE_EQ(b->GetValue(), 0.7);

  // Every control bound to the parameter hears it, and plain values are
  // normalized with the parameter's range first.
  auto* twin = new ProbeControl(&plug, IRECT(20, 20, 30, 30), 0);
  g.AttachControl(twin);
  // For twin this first value only sets its default, while for a it is a change; two ticks leave
  // both clean.
  g.SetParameterFromPlug(0, 0.3, true);  // twin: first value, a: a change
  Tick();
  Tick();
  ASSERT_FALSE(a->IsDirty() || twin->IsDirty());
  // The plain value 40 is normalized by parameter 0's range to 0.4, and both controls bound to
  // parameter 0 take it.
  g.SetParameterFromPlug(0, 40.0, false);
  EXPECT_DOUBLE_EQ(a->GetValue(), 0.4);
  EXPECT_DOUBLE_EQ(twin->GetValue(), 0.4);
  EXPECT_TRUE(a->IsDirty());
  EXPECT_TRUE(twin->IsDirty());
}

TEST(EditorControlList, BackgroundGoesFirstAndShiftsEarlierControls)
{
  RecordingPlug plug;
  MemoryEditor g(&plug, 64, 32);
  g.mImages["img/bg_shift.png"] = MakeStrip(64, 32, 1);
  auto* knob = new ProbeControl(&plug, IRECT(1, 1, 5, 5), 0);
  EXPECT_EQ(g.AttachControl(knob), 0);
  // The background is inserted at index 0, so the knob attached earlier moves from 0 to 1. It
  // covers the whole editor in both its draw and hit rectangles, has no parameter, uses copy
  // blending and has one frame.
  g.AttachBackground(9001, "img/bg_shift.png");
  ASSERT_EQ(g.NControls(), 2);
  EXPECT_EQ(g.GetControl(1), knob);
  auto* bg = dynamic_cast<IBitmapControl*>(g.GetControl(0));
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->GetRECT(), IRECT(0, 0, 64, 32));
  EXPECT_EQ(bg->GetHitRECT(), IRECT(0, 0, 64, 32));
  EXPECT_EQ(bg->ParamIdx(), -1);
  EXPECT_EQ(bg->GetBlend().method, BlendMethodCopy);
  EXPECT_EQ(bg->GetBitmap().frameCount, 1);
}

TEST(EditorControlList, ResizeStartsOverWithNothing)
{
  RecordingPlug plug;
  IGraphicsHeadless g(&plug, 20, 20);
  g.PrepDraw();
  g.AttachControl(new ProbeControl(&plug, IRECT(0, 0, 20, 20), 2));
  IMouseMod left(true);
  g.OnMouseDown(5, 5, &left);
  ASSERT_EQ(g.CapturedIdx(), 0);
  // Resize deletes every control, rebuilds the draw surface at the new size, drops the capture and
  // the pointer position, and reports the new size to the plug-in as its last event.
  g.Resize(40, 30);
  EXPECT_EQ(g.NControls(), 0);
  EXPECT_EQ(g.Width(), 40);
  EXPECT_EQ(g.Height(), 30);
  ASSERT_NE(g.GetDrawBitmap(), nullptr);
  EXPECT_EQ(g.GetDrawBitmap()->getWidth(), 40);
  EXPECT_EQ(g.GetDrawBitmap()->getHeight(), 30);
  EXPECT_EQ(g.CapturedIdx(), -1);
  EXPECT_EQ(g.LastMouseX(), -1);
  ASSERT_FALSE(plug.mEvents.empty());
  EXPECT_EQ(plug.mEvents.back(), (RecordingPlug::Event{"Resize", 40, 30.0}));
}

TEST(EditorDraw, ControlBoundsOutlineEveryControlButTheBackground)
{
  RecordingPlug plug;
  auto bgStrip = MakeStrip(20, 20, 1);
  IGraphicsHeadless g(&plug, 20, 20);
  g.PrepDraw();
  g.AttachControl(
      new IBitmapControl(&plug, 0, 0, -1, StripRecord(bgStrip.get(), 1), IChannelBlend(BlendMethodCopy)));
  g.AttachControl(new ProbeControl(&plug, IRECT(5, 5, 10, 10)));
  // The outline covers each control's edges, right and bottom ones included, so (10,10) is green
  // while the interior (7,7) is not. The background at index 0 gets no outline.
  g.ShowControlBounds(true);
  IRECT area(0, 0, 20, 20);
  g.Draw(&area);
  const PIX_Pixel green = ToPIXColor(&COLOR_GREEN);
  EXPECT_EQ(SurfacePixel(g, 5, 5), green);
  EXPECT_EQ(SurfacePixel(g, 10, 10), green);  // right and bottom edges included
  EXPECT_EQ(SurfacePixel(g, 7, 5), green);
  EXPECT_NE(SurfacePixel(g, 7, 7), green);
  EXPECT_NE(SurfacePixel(g, 0, 0), green);
}

TEST(EditorDraw, NonStrictModeRedrawsEachDirtyControlWithItsNeighbours)
{
  RecordingPlug plug;
  IGraphicsHeadless g(&plug, 100, 100);
  g.PrepDraw();
  auto* bg = new ProbeControl(&plug, IRECT(0, 0, 100, 100));
  auto* a = new ProbeControl(&plug, IRECT(0, 0, 10, 10), 0);
  auto* overlapping = new ProbeControl(&plug, IRECT(5, 5, 15, 15), 1);
  auto* far = new ProbeControl(&plug, IRECT(50, 50, 60, 60), 2);
  for (IControl* c : {static_cast<IControl*>(bg), static_cast<IControl*>(a),
                      static_cast<IControl*>(overlapping), static_cast<IControl*>(far)})
    g.AttachControl(c);
  // Outside strict mode Draw ignores the area it is given: each dirty control is redrawn together
  // with every control whose rectangle meets its own.
  g.SetStrictDrawing(false);

  IRECT area;
  // Although the area is empty, the background is dirty and meets every control, so all four draw
  // once.
  g.Draw(&area);  // background dirty: everything drawn and cleaned
  EXPECT_EQ(bg->mDraws + a->mDraws + overlapping->mDraws + far->mDraws, 4);
  EXPECT_FALSE(far->IsDirty());

  // Only a is marked dirty; its neighbours are redrawn along with it.
  a->SetDirty(false);
  g.Draw(&area);
  EXPECT_EQ(bg->mDraws, 2);  // meets a's rectangle
  EXPECT_EQ(a->mDraws, 2);
  EXPECT_EQ(overlapping->mDraws, 2);  // meets a's rectangle
  EXPECT_EQ(far->mDraws, 1);
  EXPECT_FALSE(a->IsDirty());
}

}  // namespace
