// Shared pieces of the editor's tests: synthetic image strips whose frames
// can be told apart by their pixels, a headless editor that loads images from
// memory and counts its loads, and a probe control that records its draws.
#pragma once

#include "IGraphicsHeadless.h"
#include "PIX_Bitmap.h"
#include "PIX_PNG.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A stacked strip of n frames, each frameW x frameH, opaque, frame k (from 1)
// filled with red = k, green = tag, blue = 255 - k.
inline std::unique_ptr<PIX_MemBitmap> MakeStrip(int frameW, int frameH, int n, int tag = 0)
{
  auto bmp = std::make_unique<PIX_MemBitmap>(frameW, frameH * (n > 0 ? n : 1));
  for (int y = 0; y < bmp->getHeight(); ++y) {
    const int k = y / frameH + 1;
    for (int x = 0; x < frameW; ++x) bmp->setPixel(x, y, PIX_MakePixel(255, k, tag, 255 - k));
  }
  return bmp;
}

inline IBitmap StripRecord(PIX_MemBitmap* bmp, int frames)
{
  return IBitmap(bmp, bmp->getWidth(), bmp->getHeight(), frames, false);
}

// Frame (from 1) that a MakeStrip pixel shows.
inline int FrameOfPixel(PIX_Pixel p) { return PIX_Red(p); }

// Serves images from memory by name and counts the loads: bitmaps, or PNG
// files' bytes opened as the bundle's images are (pixels decoded when first
// drawn). An image held by neither fails, with a reason naming it or, when
// set, mMissingWhy.
class MemoryEditor : public IGraphicsHeadless {
public:
  MemoryEditor(IFxBase* plug, int w, int h) : IGraphicsHeadless(plug, w, h) {}

  PIX_IBitmap* OSLoadBitmap(int, const char* name) override
  {
    ++mLoadCount;
    mLoadedNames.push_back(name ? name : "");
    auto file = mFiles.find(name ? name : "");
    if (file != mFiles.end()) return PIX_OpenPNGBytes(std::vector<uint8_t>(file->second), nullptr);
    auto it = mImages.find(name ? name : "");
    if (it == mImages.end()) {
      mLoadError.Set(mMissingWhy.empty() ? ("no image named " + std::string(name ? name : "")).c_str()
                                         : mMissingWhy.c_str());
      return nullptr;
    }
    // The cache takes ownership of what is returned: hand out a copy.
    PIX_IBitmap* src = it->second.get();
    auto* copy = new PIX_MemBitmap(src->getWidth(), src->getHeight());
    PIX_Blit(copy, src, 0, 0, 0, 0, src->getWidth(), src->getHeight(), 1.0f, PIX_BLIT_COPY);
    return copy;
  }

  std::map<std::string, std::unique_ptr<PIX_MemBitmap>> mImages;
  std::map<std::string, std::vector<uint8_t>> mFiles;
  std::string mMissingWhy;
};

// Draws nothing; counts its draws.
class ProbeControl : public IControl {
public:
  ProbeControl(IFxBase* plug, const IRECT& r, int paramIdx = -1) : IControl(plug, r, paramIdx) {}
  bool Draw(IGraphics*) override
  {
    ++mDraws;
    mValueAtDraw = GetValue();
    return true;
  }
  int mDraws = 0;
  double mValueAtDraw = -1.0;
};
