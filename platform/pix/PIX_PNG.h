// PIX: PNG images in and out, on libpng.
//
// Loading expands every PNG kind (palette, grey, grey+alpha, RGB, RGBA; 1 to
// 16 bits; interlaced or not; tRNS transparency) to the kit's pixel format
// (8 bits a channel, straight alpha; alpha 255 where the image has none;
// 16-bit channels scaled to 8 bits with rounding, v/257). No gamma or colour
// management is applied. Any failure (unreadable file, a path that is not a
// regular file, which is refused without waiting on it, truncated or corrupt
// data, a missing end chunk, dimensions beyond the limits below, a libpng
// error) returns null, leaks nothing and prints nothing.
//
// Opening (PIX_OpenPNG) gives an image whose pixels are decoded on first use,
// for callers that may never draw what they load.
//
// Writing stores any PIX_IBitmap as an 8-bit RGBA PNG.
//
// Threading: every call is self-contained and may run on any thread; calls
// block on file I/O only. An opened image's size is fixed when it is opened;
// its first getBits(), on whichever thread, decodes, and any other thread
// asking at the same time waits for that one decode.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "PIX_Bitmap.h"

// Images wider or taller than this, or with more pixels in all, are refused.
constexpr int PIX_PNG_MAX_SIDE = 16384;
constexpr std::size_t PIX_PNG_MAX_PIXELS = (std::size_t)1 << 24;

// What a load found, for callers that want to know (optional everywhere).
struct PIX_PNGInfo {
  int width = 0, height = 0;  // from the header, when it was read
  int bitDepth = 0;           // of the file (1, 2, 4, 8, 16)
  int colorType = -1;         // the file's PNG colour type (0, 2, 3, 4, 6)
  bool interlaced = false;
  bool hasTransparency = false;  // a tRNS chunk
  char error[96] = {0};          // why the load failed; empty on success
};

// Loads a PNG file. info may be null. The bitmap is the caller's (tightly
// packed rows).
PIX_MemBitmap* PIX_LoadPNG(const char* path, PIX_PNGInfo* info);

// Loads a PNG from memory; the same rules as the file form.
PIX_MemBitmap* PIX_LoadPNGFromMemory(const void* data, std::size_t size, PIX_PNGInfo* info);

// A PNG held in memory and decoded on first use: the pixels are then exactly
// what PIX_LoadPNGFromMemory gives for the same bytes. Opening checks all that
// is cheap to check: the header (with the limits above) and the chunks up to
// the end chunk, with the CRCs of the critical ones; so a file that is cut
// short, not a PNG, too large or damaged in transit is refused there, as a
// load refuses it. A compressed stream that is invalid yet carries the right
// CRCs shows only when decoded: getBits() is then null and the image draws
// nothing.
class PIX_PNGImage : public PIX_IBitmap {
public:
  int getWidth() const override { return mWidth; }
  int getHeight() const override { return mHeight; }
  int getRowSpan() const override { return mWidth; }  // tightly packed, as a load
  PIX_Pixel* getBits() override { return Decoded(); }
  const PIX_Pixel* getBits() const override { return Decoded(); }

  // Whether the pixels were decoded already (for tests and benchmarks).
  bool IsDecoded() const { return mDecoded.load(std::memory_order_acquire); }
  // Why decoding failed (as PIX_PNGInfo::error); empty before decoding and
  // after a decode that succeeded.
  const char* DecodeError() const { return IsDecoded() ? mError : ""; }

private:
  friend PIX_PNGImage* PIX_OpenPNGBytes(std::vector<uint8_t>&& bytes, PIX_PNGInfo* info);
  PIX_PNGImage(std::vector<uint8_t>&& bytes, int width, int height);
  PIX_Pixel* Decoded() const;

  int mWidth, mHeight;
  mutable std::once_flag mOnce;
  mutable std::vector<uint8_t> mBytes;  // released once decoded
  mutable std::unique_ptr<PIX_MemBitmap> mPixels;
  mutable char mError[sizeof(PIX_PNGInfo::error)] = {0};
  mutable std::atomic<bool> mDecoded{false};
};

// Opens a PNG file for decoding on first use (see PIX_PNGImage): null, with
// info's error set, where the checks at opening fail. info may be null.
PIX_PNGImage* PIX_OpenPNG(const char* path, PIX_PNGInfo* info);

// The same on bytes, which the image takes over.
PIX_PNGImage* PIX_OpenPNGBytes(std::vector<uint8_t>&& bytes, PIX_PNGInfo* info);

// Writes the bitmap as an 8-bit RGBA PNG. False on a null or empty bitmap or
// any write failure (a partly written file is removed).
bool PIX_WritePNG(const char* path, const PIX_IBitmap* bitmap);

// The same into memory; out is replaced. False on failure (out then empty).
bool PIX_WritePNGToMemory(const PIX_IBitmap* bitmap, std::vector<uint8_t>& out);
