// The effect's whole editor rendered from the product artwork: every control
// shows the frame its value asks for, composited over the background; and the
// editor as it opens, every knob at its parameter's default and the meter at
// rest, written as a snapshot for people to look at. The committed
// docs/editor.png comes from `zarquel-host snapshot docs/editor.png`, which
// opens the module's editor in a host window; its pixels equal this one's.
#include "EditorFixture.h"
#include "PIX_PNG.h"
#include "RecordingPlug.h"
#include "IGraphicsHeadless.h"
#include "ZarquelLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#ifndef ZQ_ARTWORK_DIR
#error "ZQ_ARTWORK_DIR must name the folder of the product's images"
#endif
#ifndef ZQ_SNAPSHOT_DEFAULT
#error "ZQ_SNAPSHOT_DEFAULT must name where the snapshot goes by default"
#endif

namespace {

bool ArtworkPresent() { return std::ifstream(std::string(ZQ_ARTWORK_DIR) + "/bg.png").good(); }

// The control's rectangle as it should look: background copied, then the
// frame alpha-blended over it.
std::unique_ptr<PIX_MemBitmap> Expected(const IBitmap& bg, const IBitmap& strip, const IRECT& r, int frame)
{
  auto ref = std::make_unique<PIX_MemBitmap>(r.Width(), r.Height());
  PIX_Blit(ref.get(), bg.bitmap, 0, 0, r.left, r.top, r.Width(), r.Height(), 1.0f, PIX_BLIT_COPY);
  const int srcY = static_cast<int>(static_cast<double>(frame - 1) * strip.height / strip.frameCount + 0.5);
  PIX_Blit(ref.get(), strip.bitmap, 0, 0, 0, srcY, r.Width(), r.Height(), 1.0f, PIX_BLIT_ALPHA);
  return ref;
}

int Mismatches(PIX_IBitmap* surface, const IRECT& r, PIX_IBitmap* expected)
{
  int bad = 0;
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x)
      if (surface->getPixel(r.left + x, r.top + y) != expected->getPixel(x, y)) ++bad;
  return bad;
}

TEST(ZarquelEditor, FullLayoutShowsEachControlsFrame)
{
  ASSERT_TRUE(ArtworkPresent()) << "no artwork in " << ZQ_ARTWORK_DIR;

  RecordingPlug plug;
  auto* g = new IGraphicsHeadless(&plug, GUI_WIDTH, GUI_HEIGHT, 0, ZQ_ARTWORK_DIR);
  ZarquelLayout layout;
  layout.Build(g);
  ASSERT_EQ(g->NControls(), 7);
  ASSERT_EQ(layout.meterIdx, 6);
  plug.AttachGraphics(g);  // records every parameter's value; makes the surface

  // Highpass, Lowpass, Tone, Drive, Output.
  const double values[5] = {0.2, 0.8, 0.5, 0.65, 0.5};
  for (int i = 0; i < 5; ++i) g->SetParameterFromPlug(i, values[i], true);
  g->SetControlFromPlug(layout.meterIdx, 0.0);
  g->SetControlFromPlug(layout.meterIdx, 0.6);

  g->OpenWindow(nullptr, nullptr, 0, 0);
  g->SetAllControlsDirty();
  IRECT area;
  ASSERT_TRUE(g->IsDirty(&area));
  EXPECT_EQ(area, IRECT(0, 0, GUI_WIDTH, GUI_HEIGHT));
  EXPECT_TRUE(g->Draw(&area));

  const IBitmap bg = static_cast<IBitmapControl*>(g->GetControl(0))->GetBitmap();
  ASSERT_EQ(bg.width, GUI_WIDTH);
  ASSERT_EQ(bg.height, GUI_HEIGHT);

  for (int idx = 1; idx <= 6; ++idx) {
    SCOPED_TRACE(idx);
    IControl* c = g->GetControl(idx);
    const IRECT r = c->GetRECT();
    EXPECT_TRUE(IRECT(0, 0, GUI_WIDTH, GUI_HEIGHT).Contains(r.left, r.top) && r.right <= GUI_WIDTH &&
                r.bottom <= GUI_HEIGHT);
    const IBitmap& strip = idx == 6 ? layout.meter : (idx <= 2 ? layout.bigKnob : layout.lilKnob);
    const double v = idx == 6 ? 0.6 : values[ZarquelLayout::kKnobs[idx - 1].paramIdx];
    const int frame = IControlFrameForValue(v, 31);
    EXPECT_EQ(Mismatches(g->GetDrawBitmap(), r, Expected(bg, strip, r, frame).get()), 0);
    // The ends of the strip look different, so the check above means something.
    ASSERT_TRUE(frame > 1 && frame < 31);
    EXPECT_GT(Mismatches(g->GetDrawBitmap(), r, Expected(bg, strip, r, 1).get()), 0);
    EXPECT_GT(Mismatches(g->GetDrawBitmap(), r, Expected(bg, strip, r, 31).get()), 0);
  }

  // Away from every control the background shows unchanged.
  EXPECT_EQ(g->GetDrawBitmap()->getPixel(2, 2), bg.bitmap->getPixel(2, 2));
  EXPECT_EQ(g->GetDrawBitmap()->getPixel(637, 382), bg.bitmap->getPixel(637, 382));
}

// The picture readers get: the editor right after the effect is made, each
// knob at its parameter's default and the meter at rest.
TEST(ZarquelEditor, OpensAtTheDefaultsAndIsWrittenAsASnapshot)
{
  ASSERT_TRUE(ArtworkPresent()) << "no artwork in " << ZQ_ARTWORK_DIR;

  // The effect's parameters, without the effect.
  RecordingPlug plug(ZarquelParams::kNumParams);
  ZarquelParams::InitParams(plug);

  auto* g = new IGraphicsHeadless(&plug, GUI_WIDTH, GUI_HEIGHT, 0, ZQ_ARTWORK_DIR);
  ZarquelLayout layout;
  layout.Build(g);
  plug.AttachGraphics(g);
  g->OpenWindow(nullptr, nullptr, 0, 0);
  g->SetAllControlsDirty();
  IRECT area;
  ASSERT_TRUE(g->IsDirty(&area));
  EXPECT_TRUE(g->Draw(&area));

  const IBitmap bg = static_cast<IBitmapControl*>(g->GetControl(0))->GetBitmap();
  // Drive and Highpass at their minimum, Lowpass at its maximum, Tone and
  // Output in the middle, the meter empty.
  const int frames[7] = {0, 1, 16, 31, 1, 16, 1};
  for (int idx = 1; idx <= 6; ++idx) {
    SCOPED_TRACE(idx);
    const IRECT r = g->GetControl(idx)->GetRECT();
    const IBitmap& strip = idx == 6 ? layout.meter : (idx <= 2 ? layout.bigKnob : layout.lilKnob);
    EXPECT_EQ(Mismatches(g->GetDrawBitmap(), r, Expected(bg, strip, r, frames[idx]).get()), 0);
  }

  const char* out = std::getenv("ZQ_EDITOR_SNAPSHOT");
  const std::string path = out && *out ? out : ZQ_SNAPSHOT_DEFAULT;
  ASSERT_TRUE(g->Snapshot(path.c_str())) << path;
  std::unique_ptr<PIX_MemBitmap> back(PIX_LoadPNG(path.c_str(), nullptr));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Mismatches(g->GetDrawBitmap(), IRECT(0, 0, GUI_WIDTH, GUI_HEIGHT), back.get()), 0);
}

TEST(ZarquelEditor, MeterTickRedrawsOnlyTheMeter)
{
  ASSERT_TRUE(ArtworkPresent()) << "no artwork in " << ZQ_ARTWORK_DIR;
  RecordingPlug plug;
  auto* g = new IGraphicsHeadless(&plug, GUI_WIDTH, GUI_HEIGHT, 0, ZQ_ARTWORK_DIR);
  ZarquelLayout layout;
  layout.Build(g);
  plug.AttachGraphics(g);
  IRECT all;
  g->IsDirty(&all);
  g->Draw(&all);

  g->SetControlFromPlug(layout.meterIdx, 0.0);
  g->SetControlFromPlug(layout.meterIdx, 0.9);
  IRECT area;
  ASSERT_TRUE(g->IsDirty(&area));
  EXPECT_EQ(area, g->GetControl(layout.meterIdx)->GetRECT());
  g->Draw(&area);
  // Clicking where the artwork puts the Drive knob turns Drive.
  EXPECT_EQ(g->GetParamIdxForPTAutomation(47, 70), 3);
  EXPECT_EQ(g->GetParamIdxForPTAutomation(ZarquelLayout::kMeterX + 2, ZarquelLayout::kMeterY + 2), -1);
}

}  // namespace
