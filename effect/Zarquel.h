// The effect: a fixed input gain, convolution with a built-in cabinet
// impulse, two drive and soft-limit stages, low-pass and high-pass filters,
// a tone control (high shelf or low shelf by the sign of Tone), an output
// gain and a level meter.
//
// Threading:
// - MakePlug may be called from any host thread; constructions are serialised
//   by one process-wide recursive lock.
// - Reset and OnParamChange run on host or editor threads and take the plug-in
//   lock; ProcessDoubleReplacing runs on the real-time thread with the plug-in
//   lock already held by IFxRTAS, so none of them overlaps another. Reset
//   allocates; OnParamChange and the block path do not.
#pragma once

#include "IFxRTAS.h"
#include "KIT_ConvolutionEngine.h"
#include "KIT_ImpulseBuffer.h"
#include "DspFilters.h"
#include "ZarquelMeter.h"
#include "ZarquelResource.h"

#include <cmath>

// The drive and soft-limit stages one sample at a time, with the standard
// library's tanh: the definition that the chain's vector kernel
// (ZarquelSaturation.h) follows operation for operation, and the tests'
// reference. The meter's envelope (MeterStep) is ZarquelMeter.h's.
namespace ZarquelChain {
// The fixed gain on the way into the convolution.
constexpr double kInputGain = 3.5;

// Drive, tanh and the first soft limit (unit slope at zero, bounded by +-0.978).
inline double StageOne(double x, double drive)
{
  x = std::tanh(drive * x);
  const double t = 0.30000001 * x;
  return (3.333333222222226 * t) / (0.25 * t * t + 1.0);
}

// Drive again, tanh and the second soft limit (bounded by +-0.9175); the meter
// reads the signal here.
inline double StageTwo(double x, double drive)
{
  x = std::tanh(drive * x);
  const double t = 0.60000001 * x;
  return (1.6666666388888893 * t) / (0.25 * t * t + 1.0);
}

// Make-up so that heavier drive does not simply get louder.
inline double MakeUp(double x, double drive) { return x / (0.8 * drive); }

}  // namespace ZarquelChain

class Zarquel : public IFxRTAS, public ZarquelParams {
public:
  explicit Zarquel(IFxInstanceInfo instanceInfo);
  ~Zarquel() override;

  void Reset() override;
  void OnParamChange(int paramIdx) override;
  void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) override;

  // The built-in impulse, defined at 44100 Hz.
  static const float mIR[512];

private:
  friend struct ZarquelTestAccess;  // the tests' and benchmarks' one way in

  void DesignToneShelves();
  // Drive and saturation of n samples per channel from src into dst; returns
  // the meter's peak.
  double Saturate(double* const* src, double* const* dst, int n, double drive);
  // Filters, output gain and meter, in place.
  void FilterAndMeter(double** io, int n, double peak);

  KIT_ImpulseBuffer mImpulse;
  KIT_ConvolutionEngine_Div mEngine;
  double mMeterLevel = 0.0;
  int mMeterIdx = -1;  // the meter's control in the editor
  Dsp::SimpleFilter<Dsp::RBJ::LowPass, 2> mLowPass;
  Dsp::SimpleFilter<Dsp::RBJ::HighPass, 2> mHighPass;
  Dsp::SimpleFilter<Dsp::Butterworth::HighShelf<2>, 2> mHighShelf;
  Dsp::SimpleFilter<Dsp::RBJ::LowShelf, 2> mLowShelf;
  double mFilterSampleRate = 0.0;  // 0: nothing designed yet
};

// Creates one effect instance; the process object owns it.
IFxRTAS* MakePlug();
