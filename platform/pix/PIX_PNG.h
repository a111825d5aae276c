// PIX: PNG images in and out, on libpng.
//
// Loading expands every PNG kind (palette, grey, grey+alpha, RGB, RGBA; 1 to
// 16 bits; interlaced or not; tRNS transparency) to the kit's pixel format
// (8 bits a channel, straight alpha; alpha 255 where the image has none;
// 16-bit channels scaled to 8 bits with rounding, v/257). No gamma or colour
// management is applied. Any failure (unreadable file, truncated or corrupt
// data, a missing end chunk, dimensions beyond the limits below, a libpng
// error) returns null, leaks nothing and prints nothing.
//
// Writing stores any PIX_IBitmap as an 8-bit RGBA PNG.
//
// Threading: every call is self-contained and may run on any thread; calls
// block on file I/O only.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Writes the bitmap as an 8-bit RGBA PNG. False on a null or empty bitmap or
// any write failure (a partly written file is removed).
bool PIX_WritePNG(const char* path, const PIX_IBitmap* bitmap);

// The same into memory; out is replaced. False on failure (out then empty).
bool PIX_WritePNGToMemory(const PIX_IBitmap* bitmap, std::vector<uint8_t>& out);
