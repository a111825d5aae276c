// The PNG loader on arbitrary bytes: it must return an image or null, never
// crash or leak; an image it returns must survive a write and reload whole.
// Opening for decoding on first use must never refuse what a load takes, and
// must then give the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "PIX_PNG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  PIX_PNGInfo info;
  PIX_MemBitmap* image = PIX_LoadPNGFromMemory(data, size, &info);
  std::unique_ptr<PIX_PNGImage> opened(PIX_OpenPNGBytes(std::vector<uint8_t>(data, data + size), nullptr));
  if (!image) {
    if (opened && opened->getBits()) std::abort();
    return 0;
  }
  if (!opened || opened->getWidth() != image->getWidth() || opened->getHeight() != image->getHeight() ||
      !opened->getBits() ||
      std::memcmp(opened->getBits(), image->getBits(),
                  (size_t)image->getWidth() * image->getHeight() * sizeof(PIX_Pixel)) != 0)
    std::abort();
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
