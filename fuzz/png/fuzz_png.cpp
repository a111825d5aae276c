// The PNG loader on arbitrary bytes: it must return an image or null, never
// crash or leak; an image it returns must survive a write and reload whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "PIX_PNG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  PIX_PNGInfo info;
  PIX_MemBitmap* image = PIX_LoadPNGFromMemory(data, size, &info);
  if (!image) return 0;
  if (image->getWidth() <= 0 || image->getHeight() <= 0 || !image->getBits()) std::abort();
  if (image->getWidth() * image->getHeight() <= 4096) {
    std::vector<uint8_t> png;
    if (!PIX_WritePNGToMemory(image, png)) std::abort();
    PIX_MemBitmap* again = PIX_LoadPNGFromMemory(png.data(), png.size(), nullptr);
    if (!again || again->getWidth() != image->getWidth() || again->getHeight() != image->getHeight())
      std::abort();
    for (int y = 0; y < image->getHeight(); ++y)
      for (int x = 0; x < image->getWidth(); ++x)
        if (again->getPixel(x, y) != image->getPixel(x, y)) std::abort();
    delete again;
  }
  delete image;
  return 0;
}
