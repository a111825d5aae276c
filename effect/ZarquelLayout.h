// The effect's editor layout in one place: the image strips (resource IDs,
// names, frame counts) and the controls in the order they are attached,
// with their positions and bound parameters. The effect builds its editor
// from it; the artwork generator, the layout tests and the editor benchmark
// read the same table.
//
// Threading: constants, and Build, which runs where the editor is made
// (before it is attached to the plug-in).
#pragma once

#include "IControl.h"
#include "IGraphics.h"
#include "ZarquelResource.h"

struct ZarquelLayout : ZarquelParams {
  struct Knob {
    int x, y, paramIdx;
    bool big;  // the big strip (Drive, Output) or the little one
  };
  // Controls 1 to 5, in attachment order.
  static constexpr Knob kKnobs[5] = {
      {47, 70, kDrive, true},       {461, 70, kOutput, true}, {409, 249, kLowpass, false},
      {154, 249, kHighpass, false}, {284, 249, kTone, false},
  };
  // Control 6, the meter, bound to no parameter.
  static constexpr int kMeterX = 198;
  static constexpr int kMeterY = 79;
  static constexpr double kKnobGearing = 4.0;

  IBitmap bigKnob, lilKnob, meter;
  int meterIdx = -1;

  // Attaches the background (control 0), the five knobs and the meter.
  void Build(IGraphics* g)
  {
    g->AttachBackground(BG_ID, BG_FN);
    bigKnob = g->LoadIBitmap(BIGKNOB_ID, BIGKNOB_FN, KNOB_FRAMES, false);
    lilKnob = g->LoadIBitmap(LILKNOB_ID, LILKNOB_FN, KNOB_FRAMES, false);
    meter = g->LoadIBitmap(VUMETER_ID, VUMETER_FN, VUMETER_FRAMES, false);
    for (const Knob& k : kKnobs)
      g->AttachControl(new IKnobMultiControl(g->GetPlug(), k.x, k.y, k.paramIdx, k.big ? bigKnob : lilKnob,
                                             DirectionVertical, kKnobGearing));
    meterIdx = g->AttachControl(new IBitmapControl(g->GetPlug(), kMeterX, kMeterY, -1, meter));
  }
};
