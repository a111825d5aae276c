// PIX: the kit's raster graphics. Bitmaps in the kit's 32-bit pixel format,
// blits with blend modes, and one-pixel lines.
//
// Pixel format: a pixel value is alpha | red << 8 | green << 16 | blue << 24,
// so the bytes of a pixel in memory are alpha, red, green, blue. Colours are
// straight (not premultiplied). Rows run top to bottom, each getRowSpan()
// pixels apart (at least the width).
//
// Blend arithmetic (8-bit fixed point, k = (int)(weight * 256), 1..256; a
// weight that truncates to 0, or is not a number, draws nothing; above 1.0
// it counts as 1.0). S is the source pixel with alpha a, D the destination:
//   mode 0        plain copy. k = 256: D := S, all four bytes. Otherwise each
//                 byte, alpha included: (S*k + D*(256-k) + 128) >> 8.
//   mode 0x10000  copy using the source alpha. a = 0 leaves D alone. With
//                 f = k*(a+1) >> 8 (0..256): each colour byte
//                 (S*f + D*(256-f) + 128) >> 8, i.e. D moved toward S by
//                 f/256 rounding halves up; D's alpha becomes min(255, Da + f).
//                 An opaque source at weight 1 stores S unchanged.
//   mode 0x10001  add using the source alpha. f as above; each byte, alpha
//                 included: min(255, D + ((S*f) >> 8)) (truncating, so a
//                 transparent source adds nothing).
//   mode 0x10002  colour dodge using the source alpha. f as above;
//                 t = (S*f) >> 8; each byte, alpha included:
//                 min(255, D*256 / (256 - t)) (truncating); when the divisor
//                 is below 2 (t = 255) no division: 0 stays 0, anything
//                 else becomes 255.
//   any other mode draws nothing.
//
// Threading: a bitmap is a plain object with no lock; one thread draws into
// it at a time. The free functions keep no state and never block; they do
// not allocate.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t PIX_Pixel;

// Blit and line modes.
enum { PIX_BLIT_COPY = 0, PIX_BLIT_ALPHA = 0x10000, PIX_BLIT_ADD = 0x10001, PIX_BLIT_DODGE = 0x10002 };

inline PIX_Pixel PIX_MakePixel(int alpha, int red, int green, int blue)
{
  return (PIX_Pixel)(alpha & 0xFF) | (PIX_Pixel)(red & 0xFF) << 8 | (PIX_Pixel)(green & 0xFF) << 16 |
         (PIX_Pixel)(blue & 0xFF) << 24;
}
inline int PIX_Alpha(PIX_Pixel p) { return (int)(p & 0xFF); }
inline int PIX_Red(PIX_Pixel p) { return (int)((p >> 8) & 0xFF); }
inline int PIX_Green(PIX_Pixel p) { return (int)((p >> 16) & 0xFF); }
inline int PIX_Blue(PIX_Pixel p) { return (int)(p >> 24); }

// The kit's bitmap interface: the editor's surface and every loaded image.
class PIX_IBitmap {
public:
  virtual ~PIX_IBitmap() {}
  virtual int getWidth() const = 0;
  virtual int getHeight() const = 0;
  // Pixels from one row to the next (>= width).
  virtual int getRowSpan() const = 0;
  // First pixel of the top row; null for an empty bitmap.
  virtual PIX_Pixel* getBits() = 0;
  virtual const PIX_Pixel* getBits() const = 0;
  // The native drawing context a window layer may bind to this bitmap
  // (the address of a slot whose first word is that context); null when the
  // bitmap has none.
  virtual void* getDC() { return nullptr; }

  PIX_Pixel* getRow(int y) { return getBits() + (std::ptrdiff_t)y * getRowSpan(); }
  const PIX_Pixel* getRow(int y) const { return getBits() + (std::ptrdiff_t)y * getRowSpan(); }
  // Bounds-checked single pixel access (0 outside).
  PIX_Pixel getPixel(int x, int y) const;
  void setPixel(int x, int y, PIX_Pixel p);
  void fill(PIX_Pixel p);
};

// Largest side and pixel count a bitmap may have; bigger requests give an
// empty (0 by 0) bitmap.
constexpr int PIX_MAX_SIDE = 32768;
constexpr std::size_t PIX_MAX_PIXELS = (std::size_t)1 << 26;

// Memory bitmap: rows aligned to rowAlign pixels (1 for tightly packed).
// Starts transparent black (all bytes 0). A size of 0 or less in either
// direction, or one beyond the limits above, makes an empty bitmap.
class PIX_MemBitmap : public PIX_IBitmap {
public:
  PIX_MemBitmap(int width, int height, int rowAlign = 1);
  ~PIX_MemBitmap() override;
  PIX_MemBitmap(const PIX_MemBitmap&) = delete;
  PIX_MemBitmap& operator=(const PIX_MemBitmap&) = delete;

  int getWidth() const override { return mWidth; }
  int getHeight() const override { return mHeight; }
  int getRowSpan() const override { return mRowSpan; }
  PIX_Pixel* getBits() override { return mBits; }
  const PIX_Pixel* getBits() const override { return mBits; }

protected:
  int mWidth = 0, mHeight = 0, mRowSpan = 0;
  PIX_Pixel* mBits = nullptr;
};

// The system bitmap used as an offscreen surface: row span = width rounded
// up to a multiple of 4 pixels. Carries a slot for a native drawing context
// (getDC()) that a window layer may fill; the stand-in never does.
class PIX_SysBitmap : public PIX_MemBitmap {
public:
  PIX_SysBitmap(int width, int height);
  void* getDC() override { return &mDC; }
  void setNativeContext(void* context) { mDC = context; }

private:
  void* mDC = nullptr;
};

// Blits a w by h block from (srcX, srcY) of src to (dstX, dstY) of dst.
// The source rectangle is clipped to src and the destination to dst (a
// clipped edge moves both sides together). Nothing happens with a null or
// empty bitmap on either side, w or h <= 0, or a weight that truncates to 0.
// src and dst may be the same bitmap only when the two blocks do not overlap.
void PIX_Blit(PIX_IBitmap* dst, const PIX_IBitmap* src, int dstX, int dstY, int srcX, int srcY, int w, int h,
              float weight, int mode);

// A one-pixel line from (x1, y1) to (x2, y2), both ends included, clipped to
// the bitmap. The colour is a pixel value; alpha (0..1) is the weight of the
// blend; mode is one of the blit modes (the colour's own alpha byte is the
// source alpha of the 0x1000x modes). With antialias, the two pixels around
// the ideal line share the coverage (at weight alpha).
void PIX_Line(PIX_IBitmap* bitmap, int x1, int y1, int x2, int y2, PIX_Pixel color, float alpha, int mode,
              bool antialias);

// Fills a rectangle (left, top inclusive; right, bottom exclusive), clipped
// to the bitmap, with the same blending as PIX_Line.
void PIX_FillRect(PIX_IBitmap* bitmap, int left, int top, int right, int bottom, PIX_Pixel color, float alpha,
                  int mode);
