// Bitmaps, blits and lines. The blend arithmetic is documented in
// PIX_Bitmap.h; the row loops below are the editor's hot path, so the common
// cases (plain copy at full weight, opaque and transparent source pixels)
// skip the arithmetic and the rest works on two channels at a time.
#include "PIX_Bitmap.h"

#include "PIX_Blend.h"

#include "KIT_Simd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

PIX_Pixel PIX_IBitmap::getPixel(int x, int y) const
{
  if (x < 0 || y < 0 || x >= getWidth() || y >= getHeight() || !getBits()) return 0;
  return getRow(y)[x];
}

void PIX_IBitmap::setPixel(int x, int y, PIX_Pixel p)
{
  if (x < 0 || y < 0 || x >= getWidth() || y >= getHeight() || !getBits()) return;
  getRow(y)[x] = p;
}

void PIX_IBitmap::fill(PIX_Pixel p)
{
  if (!getBits()) return;
  for (int y = 0; y < getHeight(); ++y) std::fill_n(getRow(y), getWidth(), p);
}

PIX_MemBitmap::PIX_MemBitmap(int width, int height, int rowAlign)
{
  if (width <= 0 || height <= 0 || width > PIX_MAX_SIDE || height > PIX_MAX_SIDE) return;
  if (rowAlign < 1 || rowAlign > 64) rowAlign = 1;
  const int span = (width + rowAlign - 1) / rowAlign * rowAlign;
  const std::size_t count = (std::size_t)span * (std::size_t)height;
  if (count > PIX_MAX_PIXELS) return;
  // calloc: big bitmaps stay untouched pages until drawn into.
  mBits = static_cast<PIX_Pixel*>(std::calloc(count, sizeof(PIX_Pixel)));
  if (!mBits) return;
  mWidth = width;
  mHeight = height;
  mRowSpan = span;
}

PIX_MemBitmap::~PIX_MemBitmap() { std::free(mBits); }

PIX_SysBitmap::PIX_SysBitmap(int width, int height) : PIX_MemBitmap(width, height, 4) {}

namespace {

using namespace pix_detail;

void RowCopy(PIX_Pixel* d, const PIX_Pixel* s, int n, int k)
{
  if (k >= 256) {
    std::memmove(d, s, (std::size_t)n * sizeof(PIX_Pixel));
    return;
  }
  for (int i = 0; i < n; ++i) d[i] = LerpPixel(s[i], d[i], (uint32_t)k);
}

void RowAlpha(PIX_Pixel* d, const PIX_Pixel* s, int n, int k)
{
  int i = 0;
  if (k >= 256) {
    // Knob and meter frames are mostly opaque or fully transparent: test
    // four alpha bytes at once and copy or skip the block whole.
    using KitSimd::I4;
    const I4 alpha = KitSimd::Splat<I4>(0xFF), zero = KitSimd::Splat<I4>(0);
    const auto load = [](const PIX_Pixel* p) { return KitSimd::Load<I4>(reinterpret_cast<const int*>(p)); };
    const auto store = [](PIX_Pixel* p, const I4& v) { KitSimd::Store(reinterpret_cast<int*>(p), v); };
    // Sixteen pixels at a time while they are all opaque (the common case
    // inside a frame), then four at a time.
    for (; i + 16 <= n; i += 16) {
      const I4 v0 = load(s + i), v1 = load(s + i + 4), v2 = load(s + i + 8), v3 = load(s + i + 12);
      if (!KitSimd::All((v0 & v1 & v2 & v3 & alpha) == alpha)) break;
      store(d + i, v0);
      store(d + i + 4, v1);
      store(d + i + 8, v2);
      store(d + i + 12, v3);
    }
    for (; i + 4 <= n; i += 4) {
      const I4 v = load(s + i), a = v & alpha;
      if (KitSimd::All(a == alpha)) {
        store(d + i, v);
      } else if (!KitSimd::All(a == zero)) {
        for (int j = 0; j < 4; ++j) d[i + j] = AlphaPixel(s[i + j], d[i + j], k);
      }
    }
  }
  for (; i < n; ++i) d[i] = AlphaPixel(s[i], d[i], k);
}

void RowAdd(PIX_Pixel* d, const PIX_Pixel* s, int n, int k)
{
  for (int i = 0; i < n; ++i) d[i] = AddPixel(s[i], d[i], k);
}

void RowDodge(PIX_Pixel* d, const PIX_Pixel* s, int n, int k)
{
  for (int i = 0; i < n; ++i) d[i] = DodgePixel(s[i], d[i], k);
}

// Moves the clipped edge of one side of a blit by the same amount on the other.
void ClipAxis(long long& srcPos, long long& dstPos, long long& len, long long srcSize, long long dstSize)
{
  if (srcPos < 0) {
    dstPos -= srcPos;
    len += srcPos;
    srcPos = 0;
  }
  if (dstPos < 0) {
    srcPos -= dstPos;
    len += dstPos;
    dstPos = 0;
  }
  if (srcPos + len > srcSize) len = srcSize - srcPos;
  if (dstPos + len > dstSize) len = dstSize - dstPos;
}

inline void Plot(PIX_IBitmap* b, long long x, long long y, PIX_Pixel c, int k, int mode)
{
  if (k <= 0 || x < 0 || y < 0 || x >= b->getWidth() || y >= b->getHeight()) return;
  PIX_Pixel* p = b->getRow((int)y) + x;
  *p = BlendPixel(c, *p, k, mode);
}

// Nearest integer to num / den (den > 0), halves away from zero. The
// product of two 33-bit line extents needs 128 bits.
__extension__ typedef __int128 Wide;
inline long long DivRound(Wide num, Wide den)
{
  return (long long)(num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den)));
}

}  // namespace

void PIX_Blit(PIX_IBitmap* dst, const PIX_IBitmap* src, int dstX, int dstY, int srcX, int srcY, int w, int h,
              float weight, int mode)
{
  if (!dst || !src || !dst->getBits() || !src->getBits()) return;
  const int k = WeightToK(weight);
  if (k == 0 || !KnownMode(mode) || w <= 0 || h <= 0) return;
  long long sx = srcX, sy = srcY, dx = dstX, dy = dstY, ww = w, hh = h;
  ClipAxis(sx, dx, ww, src->getWidth(), dst->getWidth());
  ClipAxis(sy, dy, hh, src->getHeight(), dst->getHeight());
  if (ww <= 0 || hh <= 0) return;

  void (*row)(PIX_Pixel*, const PIX_Pixel*, int, int) = RowCopy;
  if (mode == PIX_BLIT_ALPHA) row = RowAlpha;
  else if (mode == PIX_BLIT_ADD) row = RowAdd;
  else if (mode == PIX_BLIT_DODGE) row = RowDodge;

  // Whole rows of two tightly packed bitmaps copy as one block.
  if (row == RowCopy && k >= 256 && dx == 0 && sx == 0 && ww == dst->getRowSpan() &&
      ww == src->getRowSpan()) {
    std::memmove(dst->getRow((int)dy), src->getRow((int)sy), (std::size_t)(ww * hh) * sizeof(PIX_Pixel));
    return;
  }
  for (long long y = 0; y < hh; ++y) {
    PIX_Pixel* d = dst->getRow((int)(dy + y)) + dx;
    const PIX_Pixel* s = src->getRow((int)(sy + y)) + sx;
    row(d, s, (int)ww, k);
  }
}

void PIX_Line(PIX_IBitmap* bitmap, int x1, int y1, int x2, int y2, PIX_Pixel color, float alpha, int mode,
              bool antialias)
{
  if (!bitmap || !bitmap->getBits()) return;
  const int k = WeightToK(alpha);
  if (k == 0 || !KnownMode(mode)) return;
  const bool xMajor = std::llabs((long long)x2 - x1) >= std::llabs((long long)y2 - y1);
  // Walk from the end with the smaller major coordinate, so a line and its
  // reverse cover the same pixels; walk only the part inside the bitmap,
  // computing the minor coordinate directly, so far-off end points cost
  // nothing.
  long long major1 = xMajor ? x1 : y1, minor1 = xMajor ? y1 : x1;
  long long major2 = xMajor ? x2 : y2, minor2 = xMajor ? y2 : x2;
  if (major2 < major1) {
    std::swap(major1, major2);
    std::swap(minor1, minor2);
  }
  const long long majorLen = major2 - major1, minorLen = minor2 - minor1;
  if (majorLen == 0) {  // a single point
    Plot(bitmap, x1, y1, color, k, mode);
    return;
  }
  const long long limit = xMajor ? bitmap->getWidth() : bitmap->getHeight();
  const long long from = std::max(major1, 0LL), to = std::min(major2, limit - 1);
  for (long long m = from; m <= to; ++m) {
    const long long t = m - major1;  // signed steps along the major axis
    if (!antialias) {
      const long long minor = minor1 + DivRound((Wide)t * minorLen, majorLen);
      if (xMajor) Plot(bitmap, m, minor, color, k, mode);
      else Plot(bitmap, minor, m, color, k, mode);
      continue;
    }
    const double exact = (double)minor1 + (double)t * (double)minorLen / (double)majorLen;
    const double base = std::floor(exact);
    const double frac = exact - base;
    const int k1 = (int)(k * (1.0 - frac) + 0.5), k2 = (int)(k * frac + 0.5);
    const long long b = (long long)base;
    if (xMajor) {
      Plot(bitmap, m, b, color, k1, mode);
      Plot(bitmap, m, b + 1, color, k2, mode);
    } else {
      Plot(bitmap, b, m, color, k1, mode);
      Plot(bitmap, b + 1, m, color, k2, mode);
    }
  }
}

void PIX_FillRect(PIX_IBitmap* bitmap, int left, int top, int right, int bottom, PIX_Pixel color, float alpha,
                  int mode)
{
  if (!bitmap || !bitmap->getBits()) return;
  const int k = WeightToK(alpha);
  if (k == 0 || !KnownMode(mode)) return;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, bitmap->getWidth());
  bottom = std::min(bottom, bitmap->getHeight());
  for (int y = top; y < bottom; ++y) {
    PIX_Pixel* row = bitmap->getRow(y);
    for (int x = left; x < right; ++x) row[x] = BlendPixel(color, row[x], k, mode);
  }
}
