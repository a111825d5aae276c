// The product's artwork against the editor layout table: sizes, frames, and
// the control rectangles inside the panel without overlap.
#include "PIX_PNG.h"
#include "ZarquelLayout.h"
#include "ZarquelResource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One frame count serves all three strips, so the assert stops the build if the meter's count ever
// differs from the knobs'.
constexpr int kPanelW = GUI_WIDTH, kPanelH = GUI_HEIGHT, kFrames = KNOB_FRAMES;
static_assert(VUMETER_FRAMES == KNOB_FRAMES, "the strips are checked with one frame count");

// By the resource's file name, in the artwork folder.
std::unique_ptr<PIX_MemBitmap> Load(const char* resourceName)
{
  // Keeps only what follows the last '/': with no slash, rfind gives npos, npos + 1 wraps to 0,
  // and the whole name is kept.
  const std::string fileName = std::string(resourceName).substr(std::string(resourceName).rfind('/') + 1);
  const std::string path = std::string(ZQ_ARTWORK_DIR) + "/" + fileName;
  PIX_PNGInfo info;
  std::unique_ptr<PIX_MemBitmap> b(PIX_LoadPNG(path.c_str(), &info));
  // A failed load is recorded here but still returns null, so each caller must stop before using
  // the bitmap.
  EXPECT_NE(b, nullptr) << path << ": " << info.error;
  return b;
}

struct Rect {
  std::string name;
  int left, top, right, bottom;
};

bool Overlap(const Rect& a, const Rect& b)
{
  // Rectangles are half-open, so shared edges do not count: a spanning 0..10 and b spanning 10..20
  // give 10 < 10 false, so there is no overlap.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Frame k of a stacked strip differs from frame 1 somewhere.
bool FramesDiffer(const PIX_MemBitmap& strip, int frameH, int k)
{
  // Frame k, counted from 1, starts at row (k - 1) * frameH; with frameH 50 and k 16, rows 750 to
  // 799 are compared against rows 0 to 49.
  for (int y = 0; y < frameH; ++y)
    for (int x = 0; x < strip.getWidth(); ++x)
      if (strip.getPixel(x, y) != strip.getPixel(x, (k - 1) * frameH + y)) return true;
  return false;
}

TEST(Artwork, FitsTheEditorLayout)
{
  auto bg = Load(BG_FN);
  auto big = Load(BIGKNOB_FN);
  auto lil = Load(LILKNOB_FN);
  auto meter = Load(VUMETER_FN);
  ASSERT_TRUE(bg && big && lil && meter);
  EXPECT_EQ(bg->getWidth(), kPanelW);
  EXPECT_EQ(bg->getHeight(), kPanelH);

  struct Strip {
    const PIX_MemBitmap* bitmap;
    const char* name;
  } strips[] = {{big.get(), "bigknob"}, {lil.get(), "lilknob"}, {meter.get(), "vumeter"}};
  // A height that is not a multiple would make the integer frame height below drop rows and shift
  // every frame.
  for (const Strip& s : strips)
    EXPECT_EQ(s.bitmap->getHeight() % kFrames, 0) << s.name << " holds " << kFrames << " equal frames";

  auto rect = [](std::string name, int x, int y, const PIX_MemBitmap& s) {
    // A control covers one frame of its strip, not the whole strip.
    return Rect{name, x, y, x + s.getWidth(), y + s.getHeight() / kFrames};
  };
  std::vector<Rect> controls;
  for (const ZarquelLayout::Knob& k : ZarquelLayout::kKnobs)
    controls.push_back(
        rect("knob of parameter " + std::to_string(k.paramIdx), k.x, k.y, k.big ? *big : *lil));
  controls.push_back(rect("meter", ZarquelLayout::kMeterX, ZarquelLayout::kMeterY, *meter));
  for (size_t i = 0; i < controls.size(); ++i) {
    const Rect& a = controls[i];
    EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= kPanelW && a.bottom <= kPanelH)
        << a.name << " leaves the panel";
    // Starting j after i checks each pair once and never a rectangle against itself.
    for (size_t j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(Overlap(a, controls[j])) << a.name << " overlaps " << controls[j].name;
  }
}

TEST(Artwork, StripsSweepFromFirstToLastFrame)
{
  for (const char* name : {BIGKNOB_FN, LILKNOB_FN, VUMETER_FN}) {
    auto s = Load(name);
    ASSERT_TRUE(s);
    const int frameH = s->getHeight() / kFrames;
    EXPECT_TRUE(FramesDiffer(*s, frameH, kFrames)) << name;
    // Both the last frame and frame 16 must differ from the first.
    EXPECT_TRUE(FramesDiffer(*s, frameH, 16)) << name;
  }
  // Knobs are round: transparent in the corners, opaque in the middle.
  for (const char* name : {BIGKNOB_FN, LILKNOB_FN}) {
    auto s = Load(name);
    ASSERT_TRUE(s);
    const int w = s->getWidth(), frameH = s->getHeight() / kFrames;
    EXPECT_EQ(PIX_Alpha(s->getPixel(0, 0)), 0) << name;
    EXPECT_EQ(PIX_Alpha(s->getPixel(w - 1, frameH - 1)), 0) << name;
    EXPECT_EQ(PIX_Alpha(s->getPixel(w / 2, frameH / 2)), 255) << name;
  }
  // The background is opaque everywhere: it is copied without its alpha.
  auto bg = Load(BG_FN);
  ASSERT_TRUE(bg);
  // Only every seventh row and column is sampled.
  for (int y = 0; y < bg->getHeight(); y += 7)
    for (int x = 0; x < bg->getWidth(); x += 7) ASSERT_EQ(PIX_Alpha(bg->getPixel(x, y)), 255);
}

}  // namespace
