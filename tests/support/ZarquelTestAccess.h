// The effect's insides as its tests and benchmarks reach them: the one
// friend that Zarquel names, so that the product keeps no test-only entry
// points of its own.
//
// Threading: as Zarquel's; the callers run everything on one thread.
#pragma once

#include "Zarquel.h"

struct ZarquelTestAccess {
  static double FilterRate(const Zarquel& z) { return z.mFilterSampleRate; }
  static KIT_ImpulseBuffer& Impulse(Zarquel& z) { return z.mImpulse; }
  static KIT_ConvolutionEngine_Div& Engine(Zarquel& z) { return z.mEngine; }
  static double& Meter(Zarquel& z) { return z.mMeterLevel; }
  static int MeterIdx(const Zarquel& z) { return z.mMeterIdx; }
  static const auto& LowPass(const Zarquel& z) { return z.mLowPass; }
  static const auto& HighPass(const Zarquel& z) { return z.mHighPass; }
  static const auto& HighShelf(const Zarquel& z) { return z.mHighShelf; }
  static const auto& LowShelf(const Zarquel& z) { return z.mLowShelf; }

  // The steps after the convolution (drive and saturation, filters, output
  // gain, meter) from src, where the engine's output would lie, into dst;
  // src may be dst.
  static void AfterConvolution(Zarquel& z, double* const* src, double** dst, int n)
  {
    z.FilterAndMeter(dst, n, z.Saturate(src, dst, n, z.GetParamAtIdx(Zarquel::kDrive)->GetValue()));
  }
};
