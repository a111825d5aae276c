// PNG load and save on libpng (first cut: loading not yet wired).
#include "PIX_PNG.h"

PIX_MemBitmap* PIX_LoadPNG(const char*, PIX_PNGInfo*) { return nullptr; }
PIX_MemBitmap* PIX_LoadPNGFromMemory(const void*, std::size_t, PIX_PNGInfo*) { return nullptr; }
bool PIX_WritePNG(const char*, const PIX_IBitmap*) { return false; }
bool PIX_WritePNGToMemory(const PIX_IBitmap*, std::vector<uint8_t>& out) {
  out.clear();
  return false;
}
