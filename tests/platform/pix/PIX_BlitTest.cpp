/*
 * Tests for the bitmap classes and PIX_Blit: the byte order of a pixel, how row spans are rounded,
 * which sizes give an empty bitmap, a table of blend results per mode, agreement between one wide
 * blit and many one-pixel blits, clipping against both bitmaps, null and empty inputs, and row
 * padding. Px and Unpack from PixTestUtil convert between the ARGB test struct and packed pixels.
 * Every test builds its own bitmaps, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "PIX_Bitmap.h"
#include "PixTestUtil.h"

namespace {

TEST(PixBitmap, PixelFormatIsAlphaRedGreenBlueInMemory)
{
  PIX_MemBitmap b(1, 1);
  // Alpha 255, red 0, green 255, blue 0: byte 0 must hold alpha and byte 2 green, and the reversed
  // byte order would read 0, 255, 0, 255 instead.
  b.getBits()[0] = PIX_MakePixel(255, 0, 255, 0);
  unsigned char bytes[4];
  std::memcpy(bytes, b.getBits(), 4);
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(bytes[3], 0);
}

TEST(PixBitmap, SizesAndRowSpans)
{
  PIX_SysBitmap surface(641, 3);
  EXPECT_EQ(surface.getWidth(), 641);
  // The surface rounds its row span up to a multiple of 4 pixels: 641 becomes 644. A new surface
  // reads as 0, even in its last pixel.
  EXPECT_EQ(surface.getRowSpan(), 644);
  EXPECT_EQ(surface.getPixel(640, 2), 0u) << "starts transparent black";
  ASSERT_NE(surface.getDC(), nullptr);
  EXPECT_EQ(*static_cast<void**>(surface.getDC()), nullptr);

  // The third argument is the row alignment: width 5 stays 5 with alignment 1 and rounds up to 8
  // with alignment 4.
  PIX_MemBitmap packed(5, 2, 1), aligned(5, 2, 4);
  EXPECT_EQ(packed.getRowSpan(), 5);
  EXPECT_EQ(aligned.getRowSpan(), 8);

  // A zero or negative side, a side over PIX_MAX_SIDE, and even PIX_MAX_SIDE on both sides all
  // give a bitmap with no pixel memory that reports 0 by 0.
  for (auto wh :
       {std::pair<int, int>{0, 0}, {-3, 4}, {4, -1}, {PIX_MAX_SIDE + 1, 1}, {PIX_MAX_SIDE, PIX_MAX_SIDE}}) {
    PIX_MemBitmap empty(wh.first, wh.second, 4);
    EXPECT_EQ(empty.getBits(), nullptr) << wh.first << "x" << wh.second;
    EXPECT_EQ(empty.getWidth(), 0);
    EXPECT_EQ(empty.getHeight(), 0);
  }
}

// One row of the blend table: a blit mode and weight, then the source, starting destination and
// expected result as ARGB.
struct BlendCase {
  const char* what;
  int mode;
  float weight;
  ARGB src, dst, expected;
};

// Expected values worked out by hand from the rules in PIX_Bitmap.h.
const BlendCase kBlendCases[] = {
    // Copy using the source alpha.
    {"alpha: opaque replaces", PIX_BLIT_ALPHA, 1.f, {255, 200, 100, 50}, {255, 0, 0, 0}, {255, 200, 100, 50}},
    {"alpha: transparent leaves D", PIX_BLIT_ALPHA, 1.f, {0, 200, 100, 50}, {7, 1, 2, 3}, {7, 1, 2, 3}},
    {"alpha: half alpha, f=129", PIX_BLIT_ALPHA, 1.f, {128, 255, 0, 0}, {255, 0, 0, 255}, {255, 128, 0, 127}},
    {"alpha: half weight, f=128",
     PIX_BLIT_ALPHA,
     0.5f,
     {255, 100, 100, 100},
     {0, 0, 0, 0},
     {128, 50, 50, 50}},
    {"alpha: alpha grows by f", PIX_BLIT_ALPHA, 1.f, {64, 255, 255, 255}, {100, 0, 0, 0}, {165, 65, 65, 65}},
    {"alpha: alpha capped", PIX_BLIT_ALPHA, 1.f, {200, 0, 0, 0}, {200, 100, 100, 100}, {255, 21, 21, 21}},
    {"alpha: tiny weight draws nothing", PIX_BLIT_ALPHA, 0.001f, {255, 9, 9, 9}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    {"alpha: weight above 1 is 1", PIX_BLIT_ALPHA, 2.f, {255, 9, 8, 7}, {1, 2, 3, 4}, {255, 9, 8, 7}},
    {"alpha: NaN weight draws nothing", PIX_BLIT_ALPHA, NAN, {255, 9, 8, 7}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    // Plain copy.
    {"copy: transparent source copied", PIX_BLIT_COPY, 1.f, {0, 10, 20, 30}, {255, 1, 2, 3}, {0, 10, 20, 30}},
    {"copy: half weight moves every byte",
     PIX_BLIT_COPY,
     0.5f,
     {255, 200, 0, 100},
     {55, 0, 200, 100},
     {155, 100, 100, 100}},
    {"copy: quarter weight", PIX_BLIT_COPY, 0.25f, {255, 255, 255, 255}, {0, 0, 0, 0}, {64, 64, 64, 64}},
    {"copy: zero weight", PIX_BLIT_COPY, 0.f, {255, 255, 255, 255}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    // Add using the source alpha.
    {"add: opaque saturates",
     PIX_BLIT_ADD,
     1.f,
     {255, 100, 200, 10},
     {10, 100, 100, 250},
     {255, 200, 255, 255}},
    {"add: half alpha, f=128", PIX_BLIT_ADD, 1.f, {127, 100, 100, 100}, {0, 10, 10, 10}, {63, 60, 60, 60}},
    {"add: transparent adds nothing", PIX_BLIT_ADD, 1.f, {0, 255, 255, 255}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    {"add: half weight", PIX_BLIT_ADD, 0.5f, {255, 255, 0, 0}, {0, 0, 0, 0}, {127, 127, 0, 0}},
    // Colour dodge using the source alpha.
    {"dodge: opaque", PIX_BLIT_DODGE, 1.f, {255, 128, 0, 255}, {255, 100, 100, 0}, {255, 200, 100, 0}},
    {"dodge: half alpha", PIX_BLIT_DODGE, 1.f, {127, 64, 64, 64}, {100, 100, 100, 100}, {132, 114, 114, 114}},
    {"dodge: saturates",
     PIX_BLIT_DODGE,
     1.f,
     {255, 200, 200, 200},
     {255, 200, 200, 200},
     {255, 255, 255, 255}},
    // Unknown modes draw nothing.
    {"mode 5 draws nothing", 5, 1.f, {255, 9, 9, 9}, {1, 2, 3, 4}, {1, 2, 3, 4}},
};

// The cases name the factor f out of 256 that the source gets; for example a source alpha of 128
// gives f = 129, which takes red 255 over opaque blue to red 128 and blue 127.
TEST(PixBlit, BlendTable)
{
  for (const BlendCase& c : kBlendCases) {
    PIX_MemBitmap src(3, 2), dst(3, 2);
    src.fill(Px(c.src));
    dst.fill(Px(c.dst));
    // Both bitmaps are filled with a single pixel, so all six results must equal the one expected
    // value; a pixel skipped or blended differently shows up.
    PIX_Blit(&dst, &src, 0, 0, 0, 0, 3, 2, c.weight, c.mode);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(Unpack(dst.getPixel(x, y)), c.expected) << c.what;
  }
}

// An opaque run next to partial pixels: the run shortcut and the arithmetic
// must agree with the one-pixel results.
TEST(PixBlit, AlphaRowMixesRunsAndPartialPixels)
{
  // Two opaque pixels, a clear one, a half-alpha one, then an opaque one, so an opaque run is
  // broken by both kinds of partial pixel.
  const ARGB srcRow[] = {
      {255, 10, 20, 30}, {255, 40, 50, 60}, {0, 99, 99, 99}, {128, 255, 0, 0}, {255, 70, 80, 90}};
  const ARGB dst0 = {255, 0, 0, 255};
  // The clear source pixel leaves dst0 as it was, and the half-alpha pixel gives the same result
  // as the table's half-alpha case.
  const ARGB expected[] = {{255, 10, 20, 30}, {255, 40, 50, 60}, dst0, {255, 128, 0, 127}, {255, 70, 80, 90}};
  PIX_MemBitmap src(5, 1), dst(5, 1);
  for (int x = 0; x < 5; ++x) src.setPixel(x, 0, Px(srcRow[x]));
  dst.fill(Px(dst0));
  PIX_Blit(&dst, &src, 0, 0, 0, 0, 5, 1, 1.f, PIX_BLIT_ALPHA);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(Unpack(dst.getPixel(x, 0)), expected[x]) << x;
}

// Long rows take the block shortcuts; one-pixel blits take none. Both must
// give the same pixels for every mix of opaque, partial and clear sources,
// at full and partial weight, for every mode.
TEST(PixBlit, WideRowsMatchPixelByPixelBlits)
{
  // 83 is prime, so no block width above one divides a row evenly and every row ends in a leftover
  // tail.
  const int w = 83;
  PIX_MemBitmap src(w, 4), wide(w, 4), single(w, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < w; ++x) {
      // Row 0 all opaque; row 1 opaque with a few holes; rows 2-3 mixed.
      int a = 255;
      // Row 1 has holes at x = 20 and 70 with alpha 100 and at x = 37 with alpha 0.
      if (y == 1 && (x == 20 || x == 37 || x == 70)) a = x % 2 ? 0 : 100;
      // In rows 2 and 3 about one pixel in five is clear, every third group of seven is opaque,
      // and the rest take alpha (x * 53) % 256, which mixes low and high values.
      if (y >= 2) a = (x * 37 + y * 11) % 5 == 0 ? 0 : (x / 7) % 3 == 0 ? 255 : (x * 53) % 256;
      src.setPixel(x, y, PIX_MakePixel(a, x * 3, 255 - x, y * 60));
      wide.setPixel(x, y, PIX_MakePixel(200, 10, x, 90));
    }
  for (int mode : {PIX_BLIT_COPY, PIX_BLIT_ALPHA, PIX_BLIT_ADD, PIX_BLIT_DODGE})
    for (float weight : {1.f, 0.7f}) {
      // before keeps wide's starting pixels, and single is reset from it, so both destinations
      // start equal for each mode and weight.
      PIX_MemBitmap before(w, 4);
      PIX_Blit(&before, &wide, 0, 0, 0, 0, w, 4, 1.f, PIX_BLIT_COPY);
      PIX_Blit(&single, &before, 0, 0, 0, 0, w, 4, 1.f, PIX_BLIT_COPY);
      PIX_Blit(&wide, &src, 0, 0, 0, 0, w, 4, weight, mode);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < w; ++x) PIX_Blit(&single, &src, x, y, x, y, 1, 1, weight, mode);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(Unpack(wide.getPixel(x, y)), Unpack(single.getPixel(x, y)))
              << "mode " << mode << " weight " << weight << " at " << x << "," << y;
      // Restores wide from before, so the next mode and weight start from the same destination as
      // single.
      PIX_Blit(&wide, &before, 0, 0, 0, 0, w, 4, 1.f, PIX_BLIT_COPY);
    }
}

// Any destination pixel that still holds this value was not written by the blit.
constexpr PIX_Pixel kSentinel = 0xDEADBEEF;

// A distinct, opaque value for each source position, so a pixel copied from the wrong place has
// the wrong coordinates in it.
PIX_Pixel SourceAt(int x, int y) { return PIX_MakePixel(255, x + 1, y + 1, 77); }

struct ClipCase {
  const char* what;
  int dstX, dstY, srcX, srcY, w, h;
};

// The last three cases use INT_MIN and INT_MAX, where an offset plus a size overflows int if it is
// computed in int.
const ClipCase kClipCases[] = {
    {"inside", 1, 1, 0, 0, 4, 4},
    {"negative destination", -2, -1, 0, 0, 4, 4},
    {"negative source", 0, 0, -2, -3, 4, 4},
    {"both negative", -1, 2, -2, -1, 6, 6},
    {"source beyond its right edge", 0, 0, 3, 0, 4, 4},
    {"source wholly outside", 0, 0, 10, 10, 4, 4},
    {"destination partly off the bottom right", 4, 3, 0, 0, 4, 4},
    {"destination wholly outside", 6, 0, 0, 0, 4, 4},
    {"oversized block", -100, -100, -100, -100, 1000, 1000},
    {"zero width", 0, 0, 0, 0, 0, 4},
    {"negative height", 0, 0, 0, 0, 4, -4},
    {"extreme offsets", INT_MAX, INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX},
    {"extreme size from the origin", 0, 0, 0, 0, INT_MAX, INT_MAX},
    {"negative extreme offsets", INT_MIN, INT_MIN, 0, 0, INT_MAX, INT_MAX},
};

// Source 4x4, destination 6x5; each destination pixel is compared with a
// model that checks every pixel of the block on its own.
TEST(PixBlit, ClipsSourceToSourceAndDestinationToDestination)
{
  for (const ClipCase& c : kClipCases) {
    PIX_MemBitmap src(4, 4), dst(6, 5);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) src.setPixel(x, y, SourceAt(x, y));
    dst.fill(kSentinel);
    PIX_Blit(&dst, &src, c.dstX, c.dstY, c.srcX, c.srcY, c.w, c.h, 1.f, PIX_BLIT_COPY);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 6; ++x) {
        // long long keeps x - dstX and srcX + i from overflowing; with dstX = INT_MIN, x - dstX is
        // beyond INT_MAX.
        const long long i = (long long)x - c.dstX, j = (long long)y - c.dstY;
        const long long sx = c.srcX + i, sy = c.srcY + j;
        const bool inBlock = i >= 0 && j >= 0 && i < c.w && j < c.h;
        const bool inSource = sx >= 0 && sy >= 0 && sx < 4 && sy < 4;
        // A pixel is copied only when it lies inside the requested block and its source lies
        // inside the 4x4 source. For example, in "negative source", destination (2, 3) maps to
        // source (0, 0); anything less stays the sentinel.
        const PIX_Pixel expected = inBlock && inSource ? SourceAt((int)sx, (int)sy) : kSentinel;
        EXPECT_EQ(dst.getPixel(x, y), expected) << c.what << " at " << x << "," << y;
      }
    }
  }
}

// Null destination, null source, empty source and empty destination (in alpha mode) must each
// leave real untouched.
TEST(PixBlit, NullOrEmptyBitmapsOnEitherSideDrawNothing)
{
  PIX_MemBitmap real(4, 4), empty(0, 0);
  real.fill(kSentinel);
  PIX_Blit(nullptr, &real, 0, 0, 0, 0, 4, 4, 1.f, PIX_BLIT_COPY);
  PIX_Blit(&real, nullptr, 0, 0, 0, 0, 4, 4, 1.f, PIX_BLIT_COPY);
  PIX_Blit(&real, &empty, 0, 0, 0, 0, 4, 4, 1.f, PIX_BLIT_COPY);
  PIX_Blit(&empty, &real, 0, 0, 0, 0, 4, 4, 1.f, PIX_BLIT_ALPHA);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(real.getPixel(x, y), kSentinel);
}

// The surface's row span is wider than its width: the padding is never
// written and rows land where they belong.
TEST(PixBlit, RespectsRowSpans)
{
  // A 5-wide surface gets a row span of 8, so each row has 3 padding pixels.
  PIX_SysBitmap dst(5, 3);
  ASSERT_EQ(dst.getRowSpan(), 8);
  // Writes through the raw bits so the padding pixels also start as the sentinel.
  std::fill_n(dst.getBits(), 8 * 3, kSentinel);
  PIX_MemBitmap src(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) src.setPixel(x, y, SourceAt(x, y));
  // The 100 by 100 block is clipped to the 5 by 3 of both bitmaps.
  PIX_Blit(&dst, &src, 0, 0, 0, 0, 100, 100, 1.f, PIX_BLIT_COPY);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(dst.getRow(y)[x], SourceAt(x, y));
    // Columns 5 to 7 are padding and must still hold the sentinel.
    for (int x = 5; x < 8; ++x) EXPECT_EQ(dst.getRow(y)[x], kSentinel) << "padding " << x;
  }
}

}  // namespace
