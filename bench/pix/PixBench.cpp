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

// Alpha blit of one knob frame (side given by the argument) onto the surface.
void BM_KnobAlphaBlit(benchmark::State& state)
{
  const int side = (int)state.range(0);
  PIX_SysBitmap surface(kW, kH);
  PIX_MemBitmap knob(side, side);
  Fill(surface);
  KnobFrame(knob);
  for (auto _ : state) {
    PIX_Blit(&surface, &knob, 47, 70, 0, 0, side, side, 1.f, PIX_BLIT_ALPHA);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_KnobAlphaBlit)->Arg(64)->Arg(96);

// The same at half weight: every pixel takes the arithmetic path.
void BM_KnobAlphaBlitHalfWeight(benchmark::State& state)
{
  PIX_SysBitmap surface(kW, kH);
  PIX_MemBitmap knob(96, 96);
  Fill(surface);
  KnobFrame(knob);
  for (auto _ : state) {
    PIX_Blit(&surface, &knob, 47, 70, 0, 0, 96, 96, 0.5f, PIX_BLIT_ALPHA);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 96 * 96);
}
BENCHMARK(BM_KnobAlphaBlitHalfWeight);

// An opaque meter-sized frame with the source-alpha mode (what the meter
// control does) against a plain copy of the same block.
void BM_OpaqueFrameAlphaBlit(benchmark::State& state)
{
  PIX_SysBitmap surface(kW, kH);
  PIX_MemBitmap frame(240, 120);
  Fill(surface);
  Fill(frame);
  for (auto _ : state) {
    PIX_Blit(&surface, &frame, 198, 79, 0, 0, 240, 120, 1.f, PIX_BLIT_ALPHA);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 240 * 120);
}
BENCHMARK(BM_OpaqueFrameAlphaBlit);

// The product's meter frame size (224 by 52), opaque, source-alpha mode.
void BM_MeterFrameAlphaBlit(benchmark::State& state)
{
  PIX_SysBitmap surface(kW, kH);
  PIX_MemBitmap frame(224, 52);
  Fill(surface);
  Fill(frame);
  for (auto _ : state) {
    PIX_Blit(&surface, &frame, 198, 79, 0, 0, 224, 52, 1.f, PIX_BLIT_ALPHA);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 224 * 52);
}
BENCHMARK(BM_MeterFrameAlphaBlit);

void BM_FrameCopy(benchmark::State& state)
{
  PIX_SysBitmap surface(kW, kH);
  PIX_MemBitmap frame(240, 120);
  Fill(surface);
  Fill(frame);
  for (auto _ : state) {
    PIX_Blit(&surface, &frame, 198, 79, 0, 0, 240, 120, 1.f, PIX_BLIT_COPY);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 240 * 120);
}
BENCHMARK(BM_FrameCopy);

}  // namespace
