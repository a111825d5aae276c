// The product's artwork against the editor layout: sizes, frames, and the
// control rectangles inside the panel without overlap.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PIX_PNG.h"

namespace {

// Panel size in pixels that bg.png must match, and the number of frames stacked top to bottom in
// each knob and meter strip; one frame is the strip height divided by kFrames.
constexpr int kPanelW = 640, kPanelH = 385, kFrames = 31;

// A failed load is recorded as a test failure with the path and the loader's error text, but the
// null pointer is still returned so the caller can ASSERT on it and stop.
std::unique_ptr<PIX_MemBitmap> Load(const char* name)
{
  const std::string path = std::string(ZQ_SOURCE_DIR) + "/effect/resources/img/" + name;
  PIX_PNGInfo info;
  std::unique_ptr<PIX_MemBitmap> b(PIX_LoadPNG(path.c_str(), &info));
  EXPECT_NE(b, nullptr) << path << ": " << info.error;
  return b;
}

struct Rect {
  const char* name;
  int left, top, right, bottom;
};

// Right and bottom are exclusive, so two controls that only share an edge (a.right == b.left) do
// not count as overlapping.
bool Overlap(const Rect& a, const Rect& b)
{
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Frame k of a stacked strip differs from frame 1 somewhere.
bool FramesDiffer(const PIX_MemBitmap& strip, int frameH, int k)
{
  // Frame k starts at row (k - 1) * frameH and is compared pixel by pixel with frame 1; k = 1
  // compares frame 1 with itself and always returns false.
  for (int y = 0; y < frameH; ++y)
    for (int x = 0; x < strip.getWidth(); ++x)
      if (strip.getPixel(x, y) != strip.getPixel(x, (k - 1) * frameH + y)) return true;
  return false;
}

TEST(Artwork, FitsTheEditorLayout)
{
  auto bg = Load("bg.png");
  auto big = Load("bigknob.png");
  auto lil = Load("lilknob.png");
  auto meter = Load("vumeter.png");
  ASSERT_TRUE(bg && big && lil && meter);
  EXPECT_EQ(bg->getWidth(), kPanelW);
  EXPECT_EQ(bg->getHeight(), kPanelH);

  struct Strip {
    const PIX_MemBitmap* bitmap;
    const char* name;
  } strips[] = {{big.get(), "bigknob"}, {lil.get(), "lilknob"}, {meter.get(), "vumeter"}};
  // A height that 31 does not divide would give frames of unequal size and shift every later
  // frame.
  for (const Strip& s : strips)
    EXPECT_EQ(s.bitmap->getHeight() % kFrames, 0) << s.name << " holds 31 equal frames";

  // A control covers one frame of its strip, not the whole strip: a strip 3100 rows tall gives a
  // control 100 rows high at (x, y).
  auto rect = [](const char* name, int x, int y, const PIX_MemBitmap& s) {
    return Rect{name, x, y, x + s.getWidth(), y + s.getHeight() / kFrames};
  };
  const std::vector<Rect> controls = {
      rect("Drive", 47, 70, *big),      rect("Output", 461, 70, *big), rect("Lowpass", 409, 249, *lil),
      rect("Highpass", 154, 249, *lil), rect("Tone", 284, 249, *lil),  rect("meter", 198, 79, *meter),
  };
  // j starts after i, so each pair is checked once: the six controls give 15 pairs, besides each
  // one's bounds check against the panel.
  for (size_t i = 0; i < controls.size(); ++i) {
    const Rect& a = controls[i];
    EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= kPanelW && a.bottom <= kPanelH)
        << a.name << " leaves the panel";
    for (size_t j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(Overlap(a, controls[j])) << a.name << " overlaps " << controls[j].name;
  }
}

TEST(Artwork, StripsSweepFromFirstToLastFrame)
{
  // Frames 16 and 31 must both differ from frame 1, so the strip changes by its middle and by its
  // last frame rather than repeating.
  for (const char* name : {"bigknob.png", "lilknob.png", "vumeter.png"}) {
    auto s = Load(name);
    ASSERT_TRUE(s);
    const int frameH = s->getHeight() / kFrames;
    EXPECT_TRUE(FramesDiffer(*s, frameH, kFrames)) << name;
    EXPECT_TRUE(FramesDiffer(*s, frameH, 16)) << name;
  }
  // Knobs are round: transparent in the corners, opaque in the middle.
  for (const char* name : {"bigknob.png", "lilknob.png"}) {
    auto s = Load(name);
    ASSERT_TRUE(s);
    const int w = s->getWidth(), frameH = s->getHeight() / kFrames;
    // Top-left and bottom-right corners of the first frame must be fully transparent, and its
    // centre fully opaque.
    EXPECT_EQ(PIX_Alpha(s->getPixel(0, 0)), 0) << name;
    EXPECT_EQ(PIX_Alpha(s->getPixel(w - 1, frameH - 1)), 0) << name;
    EXPECT_EQ(PIX_Alpha(s->getPixel(w / 2, frameH / 2)), 255) << name;
  }
  // The background is opaque everywhere: it is copied without its alpha.
  auto bg = Load("bg.png");
  ASSERT_TRUE(bg);
  // Samples every seventh pixel in both directions; ASSERT stops at the first sample that is not
  // fully opaque.
  for (int y = 0; y < bg->getHeight(); y += 7)
    for (int x = 0; x < bg->getWidth(); x += 7) ASSERT_EQ(PIX_Alpha(bg->getPixel(x, y)), 255);
}

}  // namespace
