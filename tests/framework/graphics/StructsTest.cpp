// Rectangles (emptiness, half-open edges, the one-sided overlap test) and the
// colour constants and their packing into the kit's pixel.
#include "IGraphicsStructs.h"
#include "PIX_Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct OverlapCase {
  IRECT a, b;
  bool aMeetsB, bMeetsA;
  IRECT aIntersectB;
};

TEST(IRECT, OverlapIsOneSidedWhereEdgesTouch)
{
  const OverlapCase cases[] = {
      // b starts where a ends: only a (the receiver) sees the touch.
      {{0, 0, 10, 10}, {10, 0, 20, 10}, true, false, {10, 0, 10, 10}},
      {{0, 0, 10, 10}, {0, 10, 10, 20}, true, false, {0, 10, 10, 10}},
      // No area, yet not empty: meets whichever is the receiver.
      {{5, 5, 5, 5}, {0, 0, 10, 10}, true, true, {5, 5, 5, 5}},
      // A zero-width rectangle on a's right edge.
      {{0, 0, 10, 10}, {10, 0, 10, 10}, true, false, {10, 0, 10, 10}},
      // Empty on either side never meets.
      {{0, 0, 0, 0}, {0, 0, 10, 10}, false, false, {}},
      {{-5, -5, 5, 5}, {0, 0, 10, 10}, true, true, {0, 0, 5, 5}},
      {{0, 0, 10, 10}, {11, 0, 20, 10}, false, false, {}},
  };
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.left << "," << c.a.top << "," << c.a.right << "," << c.a.bottom
                                    << " vs " << c.b.left << "," << c.b.top << "," << c.b.right << ","
                                    << c.b.bottom);
    EXPECT_EQ(c.a.Intersects(c.b), c.aMeetsB);
    EXPECT_EQ(c.b.Intersects(c.a), c.bMeetsA);
    EXPECT_EQ(c.a.Intersect(c.b), c.aIntersectB);
    if (!c.bMeetsA) {
      EXPECT_TRUE(c.b.Intersect(c.a).IsEmpty());
    }
  }
}

TEST(IRECT, EmptinessContainsUnionAndCentre)
{
  EXPECT_TRUE(IRECT().IsEmpty());
  EXPECT_FALSE(IRECT(5, 5, 5, 5).IsEmpty());
  EXPECT_FALSE(IRECT(5, 5, 5, 5).Contains(5, 5));

  const IRECT r(0, 0, 10, 10);
  EXPECT_TRUE(r.Contains(0, 0));
  EXPECT_TRUE(r.Contains(9, 9));
  EXPECT_FALSE(r.Contains(10, 5));
  EXPECT_FALSE(r.Contains(5, 10));
  EXPECT_FALSE(IRECT().Contains(0, 0));

  EXPECT_EQ(IRECT().Union(r), r);
  EXPECT_EQ(r.Union(IRECT()), r);
  EXPECT_TRUE(IRECT().Union(IRECT()).IsEmpty());
  EXPECT_EQ(r.Union(IRECT(20, 5, 30, 8)), IRECT(0, 0, 30, 10));

  EXPECT_FLOAT_EQ(IRECT(3, 0, 8, 0).CenterX(), 5.5f);
  EXPECT_EQ(static_cast<int>(IRECT(3, 0, 8, 0).CenterX()), 5);
  EXPECT_FLOAT_EQ(IRECT(-3, 0, 0, 0).CenterX(), -1.5f);
  EXPECT_EQ(static_cast<int>(IRECT(-3, 0, 0, 0).CenterX()), -1);
  EXPECT_FLOAT_EQ(IRECT(0, 3, 0, 8).CenterY(), 5.5f);
}

TEST(IColor, ConstantsAndPacking)
{
  struct Named {
    const char* name;
    IColor c;
    int a, r, g, b;
  };
  const Named table[] = {
      {"TRANSPARENT", COLOR_TRANSPARENT, 0, 0, 0, 0},
      {"BLACK", COLOR_BLACK, 255, 0, 0, 0},
      {"GRAY", COLOR_GRAY, 255, 127, 127, 127},
      {"WHITE", COLOR_WHITE, 255, 255, 255, 255},
      {"RED", COLOR_RED, 255, 255, 0, 0},
      {"GREEN", COLOR_GREEN, 255, 0, 255, 0},
      {"BLUE", COLOR_BLUE, 255, 0, 0, 255},
      {"YELLOW", COLOR_YELLOW, 255, 255, 255, 0},
      {"ORANGE", COLOR_ORANGE, 255, 255, 127, 0},
      {"TEXT", DEFAULT_TEXT_COLOR, 255, 0, 0, 0},
      {"ENTRY_BG", DEFAULT_TEXT_ENTRY_BGCOLOR, 255, 255, 255, 255},
      {"ENTRY_FG", DEFAULT_TEXT_ENTRY_FGCOLOR, 255, 0, 0, 0},
  };
  for (const Named& n : table) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(n.c, IColor(n.a, n.r, n.g, n.b));
    // In memory: alpha, red, green, blue.
    const uint32_t p = ToPIXColor(&n.c);
    unsigned char bytes[4];
    std::memcpy(bytes, &p, 4);
    EXPECT_EQ(bytes[0], n.a);
    EXPECT_EQ(bytes[1], n.r);
    EXPECT_EQ(bytes[2], n.g);
    EXPECT_EQ(bytes[3], n.b);
    EXPECT_EQ(p, PIX_MakePixel(n.a, n.r, n.g, n.b));
  }
  // Out-of-range components keep their low 8 bits only.
  const IColor wide(255, 256, -1, 0x1FF);
  EXPECT_EQ(ToPIXColor(&wide), PIX_MakePixel(255, 0, 255, 255));
}

TEST(IText, DefaultStyle)
{
  const IText t;
  EXPECT_STREQ(t.fontName, "Monaco");
  EXPECT_EQ(t.size, 10);
  EXPECT_EQ(t.color, DEFAULT_TEXT_COLOR);
  EXPECT_EQ(t.style, TextStyleNormal);
  EXPECT_EQ(t.align, TextAlignCenter);
  EXPECT_EQ(t.cachedFont, nullptr);
}

}  // namespace
