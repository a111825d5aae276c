/*
 * Tests PIX_Line and PIX_FillRect on small bitmaps. Drawn collects the coordinates of every
 * non-zero pixel, and new bitmaps start all zero, so each case compares the exact set of pixels a
 * call touched. Lines are checked in both directions, clipped from huge and extreme end points,
 * blended as PIX_Blit blends, and for antialiased coverage.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>
#include <vector>

#include "PIX_Bitmap.h"
#include "PixTestUtil.h"

namespace {

using Points = std::set<std::pair<int, int>>;

constexpr PIX_Pixel kInk = 0x332211FF;  // opaque: a=255 r=0x11 g=0x22 b=0x33

// Any pixel that is not 0 counts as drawn; kInk is opaque, so every pixel it is copied to shows
// up.
Points Drawn(const PIX_MemBitmap& b)
{
  Points out;
  for (int y = 0; y < b.getHeight(); ++y)
    for (int x = 0; x < b.getWidth(); ++x)
      if (b.getPixel(x, y) != 0) out.insert({x, y});
  return out;
}

Points LineOn(int w, int h, int x1, int y1, int x2, int y2)
{
  PIX_MemBitmap b(w, h);
  // The last argument false draws without antialiasing, one solid pixel per step.
  PIX_Line(&b, x1, y1, x2, y2, kInk, 1.f, PIX_BLIT_COPY, false);
  return Drawn(b);
}

struct LineCase {
  const char* what;
  int x1, y1, x2, y2;
  Points expected;
};

TEST(PixLine, DrawsOnePixelLinesWithBothEnds)
{
  // For "shallow", (0, 0) to (4, 2) rises half a row per column, so the middle steps land at (1,
  // 1), (2, 1) and (3, 2).
  const LineCase cases[] = {
      {"horizontal", 1, 2, 4, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
      {"vertical upward", 3, 4, 3, 1, {{3, 1}, {3, 2}, {3, 3}, {3, 4}}},
      {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"single point", 2, 2, 2, 2, {{2, 2}}},
      {"shallow", 0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {"clipped at both ends", -1000000, 1, 1000000, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
      {"off the bitmap", -5, -5, -1, 10, {}},
      {"extreme end points", INT_MIN, INT_MIN, INT_MAX, INT_MAX, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
  };
  // Both end points are drawn, and swapping them must give the same pixels, so half-way steps
  // round the same in either direction.
  for (const LineCase& c : cases) {
    EXPECT_EQ(LineOn(6, 5, c.x1, c.y1, c.x2, c.y2), c.expected) << c.what;
    EXPECT_EQ(LineOn(6, 5, c.x2, c.y2, c.x1, c.y1), c.expected) << c.what << ", reversed";
  }
}

// The four sides of an outline, drawn the editor's way, meet at the corners.
TEST(PixLine, RectangleOutlineClosesAndClipsAtTheEdge)
{
  PIX_MemBitmap b(6, 6);
  // r = 6 lies just outside the 6-wide bitmap, so the right side is clipped away and the top and
  // bottom lines stop at x = 5.
  const int l = 1, t = 1, r = 6, bo = 4;  // right edge beyond the bitmap
  PIX_Line(&b, l, t, r, t, kInk, 1.f, 0, false);
  PIX_Line(&b, l, bo, r, bo, kInk, 1.f, 0, false);
  PIX_Line(&b, l, t, l, bo, kInk, 1.f, 0, false);
  PIX_Line(&b, r, t, r, bo, kInk, 1.f, 0, false);
  Points expected;
  // The expected outline is the top and bottom rows from x = 1 to 5 and the left column from y = 1
  // to 4, with nothing at x = 6.
  for (int x = 1; x < 6; ++x) expected.insert({x, 1}), expected.insert({x, 4});
  for (int y = 1; y <= 4; ++y) expected.insert({1, y});
  EXPECT_EQ(Drawn(b), expected);
}

TEST(PixLine, BlendsLikeTheBlit)
{
  PIX_MemBitmap b(3, 1);
  b.fill(PIX_MakePixel(255, 0, 0, 0));
  // Copy at weight 0.5 over opaque black halves each colour channel (200 to 100, 100 to 50); alpha
  // stays 255.
  PIX_Line(&b, 0, 0, 0, 0, PIX_MakePixel(255, 200, 100, 0), 0.5f, PIX_BLIT_COPY, false);
  EXPECT_EQ(Unpack(b.getPixel(0, 0)), (ARGB{255, 100, 50, 0}));
  PIX_Line(&b, 1, 0, 1, 0, PIX_MakePixel(0, 200, 100, 0), 1.f, PIX_BLIT_ALPHA, false);
  EXPECT_EQ(Unpack(b.getPixel(1, 0)), (ARGB{255, 0, 0, 0})) << "transparent colour, alpha mode";
  // Weight 0 leaves the pixel unchanged.
  PIX_Line(&b, 2, 0, 2, 0, kInk, 0.f, PIX_BLIT_COPY, false);
  EXPECT_EQ(Unpack(b.getPixel(2, 0)), (ARGB{255, 0, 0, 0})) << "zero alpha";
  PIX_Line(nullptr, 0, 0, 5, 5, kInk, 1.f, PIX_BLIT_COPY, false);  // nothing, no crash
}

TEST(PixLine, AntialiasedLinesShareCoverage)
{
  // Straight lines have no fraction: the same pixels as without antialiasing.
  PIX_MemBitmap plain(6, 5), smooth(6, 5);
  PIX_Line(&plain, 0, 2, 5, 2, kInk, 1.f, PIX_BLIT_COPY, false);
  PIX_Line(&smooth, 0, 2, 5, 2, kInk, 1.f, PIX_BLIT_COPY, true);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(plain.getPixel(x, y), smooth.getPixel(x, y));

  // From (0,0) to (4,2): at x = 1 the line is at y = 0.5, half on each row.
  PIX_MemBitmap b(5, 3);
  // From (0, 0) to (4, 2) at x = 1 the line sits at y = 0.5, so each of rows 0 and 1 gets half
  // coverage (128 in every channel, alpha included); at x = 2 it sits exactly on row 1 at full
  // coverage and row 0 stays 0.
  PIX_Line(&b, 0, 0, 4, 2, PIX_MakePixel(255, 255, 255, 255), 1.f, PIX_BLIT_COPY, true);
  EXPECT_EQ(Unpack(b.getPixel(1, 0)), (ARGB{128, 128, 128, 128}));
  EXPECT_EQ(Unpack(b.getPixel(1, 1)), (ARGB{128, 128, 128, 128}));
  EXPECT_EQ(Unpack(b.getPixel(2, 1)), (ARGB{255, 255, 255, 255}));
  EXPECT_EQ(b.getPixel(2, 0), 0u);
}

TEST(PixFillRect, FillsTheClippedArea)
{
  PIX_MemBitmap b(4, 3);
  // Left -5, top 1, right 2, bottom 99 clip to columns 0 and 1 and rows 1 and 2; right and bottom
  // are exclusive.
  PIX_FillRect(&b, -5, 1, 2, 99, kInk, 1.f, PIX_BLIT_COPY);
  EXPECT_EQ(Drawn(b), (Points{{0, 1}, {1, 1}, {0, 2}, {1, 2}}));
}

}  // namespace
