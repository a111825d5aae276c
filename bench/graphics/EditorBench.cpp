// The editor's redraw cost against a plain copy of its whole surface, in one
// run: a full redraw of the effect's whole editor with every control,
// and a redraw-timer tick on which only the meter changed.
// Targets: full redraw <= 10 x surface copy; meter tick <= full redraw / 10.
#include "PIX_Bitmap.h"
#include "RecordingPlug.h"
#include "IGraphicsHeadless.h"
#include "ZarquelLayout.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

struct Editor {
  RecordingPlug plug;
  IGraphicsHeadless* g = nullptr;  // owned by the plug-in once attached
  ZarquelLayout layout;
  bool ok = false;

  Editor()
  {
    if (!std::ifstream(std::string(ZQ_ARTWORK_DIR) + "/bg.png").good()) return;
    g = new IGraphicsHeadless(&plug, GUI_WIDTH, GUI_HEIGHT, 0, ZQ_ARTWORK_DIR);
    layout.Build(g);
    plug.AttachGraphics(g);
    const double values[5] = {0.2, 0.8, 0.5, 0.65, 0.5};
    for (int i = 0; i < 5; ++i) g->SetParameterFromPlug(i, values[i], true);
    g->SetControlFromPlug(layout.meterIdx, 0.3);
    g->OpenWindow(nullptr, nullptr, 0, 0);
    ok = true;
  }
};

// The one editor of the run, or null (the benchmark skipped) without artwork.
Editor* TheEditor(benchmark::State& state)
{
  static Editor editor;
  if (editor.ok) return &editor;
  state.SkipWithError("no artwork");
  return nullptr;
}

void BM_SurfaceCopy(benchmark::State& state)
{
  PIX_SysBitmap src(GUI_WIDTH, GUI_HEIGHT), dst(GUI_WIDTH, GUI_HEIGHT);
  src.fill(PIX_MakePixel(255, 40, 50, 60));
  for (auto _ : state) {
    PIX_Blit(&dst, &src, 0, 0, 0, 0, GUI_WIDTH, GUI_HEIGHT, 1.0f, PIX_BLIT_COPY);
    benchmark::DoNotOptimize(dst.getBits());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SurfaceCopy);

void BM_FullRedraw(benchmark::State& state)
{
  Editor* e = TheEditor(state);
  if (!e) return;
  for (auto _ : state) {
    e->g->SetAllControlsDirty();
    IRECT area;
    e->g->IsDirty(&area);
    e->g->Draw(&area);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FullRedraw);

void BM_MeterTick(benchmark::State& state)
{
  Editor* e = TheEditor(state);
  if (!e) return;
  IRECT settle;
  if (e->g->IsDirty(&settle)) e->g->Draw(&settle);
  if (e->g->IsDirty(&settle)) e->g->Draw(&settle);
  double level = 0.25;
  for (auto _ : state) {
    level = level == 0.25 ? 0.75 : 0.25;  // the audio thread's newest level
    e->g->SetControlFromPlug(e->layout.meterIdx, level);
    IRECT area;
    e->g->IsDirty(&area);
    e->g->Draw(&area);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MeterTick);

}  // namespace
