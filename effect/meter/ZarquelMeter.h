// The level meter's envelope, stepped once a block over the block's peak. The
// effect's meter moves by it, and so does the stand-in host's output meter,
// which reads with the plug-in's ballistics: a header alone in a folder of its
// own, so the host sees it and nothing else of the effect.
//
// Threading: a pure function, for any thread; the real-time path calls it.
#pragma once

namespace ZarquelChain {
// One block's step of the meter: quick attack, slow release; not clamped.
inline double MeterStep(double level, double peak)
{
  const double k = level > peak ? 0.05 : 0.6;
  return (1.0 - k) * level + k * peak;
}
}  // namespace ZarquelChain
