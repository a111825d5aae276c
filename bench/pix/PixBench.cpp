// PIX blits: a plain copy of the whole editor surface (the
// baseline the editor's redraw is judged against) and alpha blits of knob
// and meter frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "PIX_Bitmap.h"
#include "ZarquelResource.h"

namespace {

constexpr int kW = GUI_WIDTH, kH = GUI_HEIGHT;

void Fill(PIX_IBitmap& b)
{
  for (int y = 0; y < b.getHeight(); ++y)
    for (int x = 0; x < b.getWidth(); ++x)
      b.setPixel(x, y, PIX_MakePixel(255, x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
}

// A round knob frame: transparent corners, an antialiased rim, opaque inside.
void KnobFrame(PIX_IBitmap& b)
{
  const double c = (b.getWidth() - 1) / 2.0, r = b.getWidth() / 2.0 - 2;
  for (int y = 0; y < b.getHeight(); ++y)
    for (int x = 0; x < b.getWidth(); ++x) {
      const double d = std::hypot(x - c, y - c);
      const double cover = std::fmin(1.0, std::fmax(0.0, r - d + 0.5));
      b.setPixel(x, y, PIX_MakePixel((int)(cover * 255 + 0.5), 90 + x % 40, 90, 100 + y % 30));
    }
}

void BM_SurfaceCopy(benchmark::State& state)
{
  PIX_SysBitmap bg(kW, kH), surface(kW, kH);
  Fill(bg);
  for (auto _ : state) {
    PIX_Blit(&surface, &bg, 0, 0, 0, 0, kW, kH, 1.f, PIX_BLIT_COPY);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)kW * kH * 4);
}
BENCHMARK(BM_SurfaceCopy);

// The same bytes with memcpy, to see what the blit adds.
void BM_SurfaceMemcpy(benchmark::State& state)
{
  PIX_SysBitmap bg(kW, kH), surface(kW, kH);
  Fill(bg);
  for (auto _ : state) {
    std::memcpy(surface.getBits(), bg.getBits(), (size_t)kW * kH * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)kW * kH * 4);
}
BENCHMARK(BM_SurfaceMemcpy);

// One frame blitted onto the surface at a control's place: a knob's round
// frame (transparent corners) or an opaque block.
struct FrameBlit {
  const char* name;
  int width, height, x, y;
  float weight;
  int mode;
  bool knob;
};

void BM_FrameBlit(benchmark::State& state, const FrameBlit& b)
{
  PIX_SysBitmap surface(kW, kH);
  PIX_MemBitmap frame(b.width, b.height);
  Fill(surface);
  if (b.knob) KnobFrame(frame);
  else Fill(frame);
  for (auto _ : state) {
    PIX_Blit(&surface, &frame, b.x, b.y, 0, 0, b.width, b.height, b.weight, b.mode);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * b.width * b.height);
}

const FrameBlit kFrameBlits[] = {
    // Alpha blit of one knob frame of either size.
    {"BM_KnobAlphaBlit/64", 64, 64, 47, 70, 1.f, PIX_BLIT_ALPHA, true},
    {"BM_KnobAlphaBlit/96", 96, 96, 47, 70, 1.f, PIX_BLIT_ALPHA, true},
    // The same at half weight: every pixel takes the arithmetic path.
    {"BM_KnobAlphaBlitHalfWeight", 96, 96, 47, 70, 0.5f, PIX_BLIT_ALPHA, true},
    // An opaque meter-sized frame with the source-alpha mode (what the meter
    // control does) against a plain copy of the same block.
    {"BM_OpaqueFrameAlphaBlit", 240, 120, 198, 79, 1.f, PIX_BLIT_ALPHA, false},
    // The product's meter frame size (224 by 52), opaque, source-alpha mode.
    {"BM_MeterFrameAlphaBlit", 224, 52, 198, 79, 1.f, PIX_BLIT_ALPHA, false},
    {"BM_FrameCopy", 240, 120, 198, 79, 1.f, PIX_BLIT_COPY, false},
};

const bool sFrameBlitsRegistered = [] {
  for (const FrameBlit& b : kFrameBlits) benchmark::RegisterBenchmark(b.name, BM_FrameBlit, b);
  return true;
}();

}  // namespace
