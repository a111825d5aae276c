// Rectangles (emptiness, half-open edges, the one-sided overlap test) and the
// packing of colours into the kit's pixel.
#include "IGraphicsStructs.h"
#include "PIX_Bitmap.h"

#include <gtest/gtest.h>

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

// The colour a control names is the pixel PIX composes: each component lands
// where PIX reads it, whatever the values.
TEST(IColor, PacksIntoThePixelPIXReads)
{
  const IColor colours[] = {COLOR_TRANSPARENT,        COLOR_WHITE,
                            IColor(255, 1, 2, 3),     IColor(17, 200, 0, 99),
                            IColor(128, 255, 127, 0), IColor(0, 0, 0, 255)};
  for (const IColor& c : colours) {
    SCOPED_TRACE(testing::Message() << c.alpha << "," << c.red << "," << c.green << "," << c.blue);
    const PIX_Pixel p = ToPIXColor(&c);
    EXPECT_EQ(PIX_Alpha(p), c.alpha);
    EXPECT_EQ(PIX_Red(p), c.red);
    EXPECT_EQ(PIX_Green(p), c.green);
    EXPECT_EQ(PIX_Blue(p), c.blue);
  }
  // Out-of-range components keep their low 8 bits only, and spill into no
  // other component.
  const IColor wide(255, 256, -1, 0x1FF);
  EXPECT_EQ(ToPIXColor(&wide), PIX_MakePixel(255, 0, 255, 255));
}

}  // namespace
