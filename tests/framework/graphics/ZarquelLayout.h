// The effect's editor layout, built by hand on a headless editor: background,
// two big knobs, three little knobs and the meter, from the product artwork.
// Shared by the layout test, the stress test and the editor benchmark.
#pragma once

#include "IGraphicsHeadless.h"

struct ZarquelLayout {
  struct Knob {
    int x, y, paramIdx;
    bool big;
  };
  static constexpr Knob kKnobs[5] = {
      {47, 70, 3, true},     // Drive
      {461, 70, 4, true},    // Output
      {409, 249, 1, false},  // Lowpass
      {154, 249, 0, false},  // Highpass
      {284, 249, 2, false},  // Tone
  };
  static constexpr int kMeterX = 198;
  static constexpr int kMeterY = 79;

  IBitmap bigKnob, lilKnob, meter;
  int meterIdx = -1;

  // Attaches the controls; indices 0 (background) to 6 (meter).
  void Build(IGraphics* g)
  {
    g->AttachBackground(101, "resources/img/bg.png");
    bigKnob = g->LoadIBitmap(102, "resources/img/bigknob.png", 31, false);
    lilKnob = g->LoadIBitmap(103, "resources/img/lilknob.png", 31, false);
    meter = g->LoadIBitmap(104, "resources/img/vumeter.png", 31, false);
    for (const Knob& k : kKnobs)
      g->AttachControl(new IKnobMultiControl(g->GetPlug(), k.x, k.y, k.paramIdx, k.big ? bigKnob : lilKnob,
                                             DirectionVertical, 4.0));
    meterIdx = g->AttachControl(new IBitmapControl(g->GetPlug(), kMeterX, kMeterY, -1, meter));
  }
};
