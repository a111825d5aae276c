// Coefficient designs of the biquad filters (see DspFilters.h).
#include "DspFilters.h"

#include <algorithm>
#include <cmath>

namespace Dsp {

namespace {

// Both designs below are inlined constants of the cookbook and Butterworth formulas; the bilinear
// transforms use kPi with the normalised corner.
constexpr double kPi = 3.14159265358979323846;

// A corner at or beyond Nyquist (or at 0 Hz) would put poles on or outside the
// unit circle; keep it just inside, where the designs stay stable.
double NormalizedCorner(double sampleRate, double cutoffFrequency)
{
  // The corner as a fraction of the sample rate: 12000 Hz at 48000 Hz gives 0.25, while 30000 Hz
  // gives 0.625, held to 0.4999.
  const double f = cutoffFrequency / sampleRate;
  // Zero, negative and NaN fractions all fail this comparison and take the floor.
  if (!(f > 1e-5)) return 1e-5;  // also catches NaN
  return std::min(f, 0.4999);
}

// When this fails the designs fall back to pass-through or to no sections, since a zero, negative,
// infinite or NaN rate gives no usable corner.
bool UsableRate(double sampleRate) { return sampleRate > 0.0 && std::isfinite(sampleRate); }

}  // namespace

void Biquad::setIdentity()
{
  mB0 = 1.0;
  mB1 = mB2 = mA1 = mA2 = 0.0;
}

void Biquad::setCoefficients(double a0, double a1, double a2, double b0, double b1, double b2)
{
  // Dividing through by a0 leaves the section in the a0 = 1 form that DirectFormII::process1 runs.
  mB0 = b0 / a0;
  mB1 = b1 / a0;
  mB2 = b2 / a0;
  mA1 = a1 / a0;
  mA2 = a2 / a0;
}

std::complex<double> Biquad::response(double normalizedFrequency) const
{
  // Evaluates the transfer function on the unit circle; at 0 every delay term is 1, so the result
  // is the DC gain (b0 + b1 + b2) / (1 + a1 + a2).
  const double w = 2.0 * kPi * normalizedFrequency;
  const std::complex<double> z1 = std::polar(1.0, -w);  // z^-1
  const std::complex<double> z2 = z1 * z1;
  return (mB0 + mB1 * z1 + mB2 * z2) / (1.0 + mA1 * z1 + mA2 * z2);
}

namespace RBJ {

void LowPass::setup(double sampleRate, double cutoffFrequency, double q)
{
  // A non-positive or NaN Q, or an unusable rate, leaves the single section as pass-through.
  if (!UsableRate(sampleRate) || !(q > 0.0)) return mStages[0].setIdentity();
  const double w0 = 2.0 * kPi * NormalizedCorner(sampleRate, cutoffFrequency);
  const double cs = std::cos(w0);
  const double alpha = std::sin(w0) / (2.0 * q);
  mStages[0].setCoefficients(1.0 + alpha, -2.0 * cs, 1.0 - alpha, (1.0 - cs) / 2.0, 1.0 - cs,
                             (1.0 - cs) / 2.0);
}

void HighPass::setup(double sampleRate, double cutoffFrequency, double q)
{
  if (!UsableRate(sampleRate) || !(q > 0.0)) return mStages[0].setIdentity();
  const double w0 = 2.0 * kPi * NormalizedCorner(sampleRate, cutoffFrequency);
  const double cs = std::cos(w0);
  const double alpha = std::sin(w0) / (2.0 * q);
  mStages[0].setCoefficients(1.0 + alpha, -2.0 * cs, 1.0 - alpha, (1.0 + cs) / 2.0, -(1.0 + cs),
                             (1.0 + cs) / 2.0);
}

void LowShelf::setup(double sampleRate, double cutoffFrequency, double gainDb, double shelfSlope)
{
  if (!UsableRate(sampleRate) || !std::isfinite(gainDb) || !(shelfSlope > 0.0))
    return mStages[0].setIdentity();
  // A is the square root of the linear gain: 6 dB gives A of about 1.41.
  const double A = std::pow(10.0, gainDb / 40.0);
  const double w0 = 2.0 * kPi * NormalizedCorner(sampleRate, cutoffFrequency);
  const double cs = std::cos(w0);
  // A slope above the cookbook's limit would take the root of a negative.
  const double root = std::max(0.0, (A + 1.0 / A) * (1.0 / shelfSlope - 1.0) + 2.0);
  // With S = 1 the root is 2, so alpha comes to sin(w0) / sqrt(2).
  const double alpha = std::sin(w0) / 2.0 * std::sqrt(root);
  const double sa = 2.0 * std::sqrt(A) * alpha;
  mStages[0].setCoefficients((A + 1.0) + (A - 1.0) * cs + sa, -2.0 * ((A - 1.0) + (A + 1.0) * cs),
                             (A + 1.0) + (A - 1.0) * cs - sa, A * ((A + 1.0) - (A - 1.0) * cs + sa),
                             2.0 * A * ((A - 1.0) - (A + 1.0) * cs), A * ((A + 1.0) - (A - 1.0) * cs - sa));
}

}  // namespace RBJ

namespace Butterworth {

int DesignHighShelf(Biquad* stages, int maxOrder, int order, double sampleRate, double cutoffFrequency,
                    double gainDb)
{
  // Returning 0 sections leaves a HighShelf with none, so it passes signal unchanged.
  if (!UsableRate(sampleRate) || !std::isfinite(gainDb) || order < 1) return 0;
  // stages must hold (maxOrder + 1) / 2 sections; an order above maxOrder is designed at maxOrder.
  order = std::min(order, maxOrder);
  // Order 2 at 6 dB gives g = 10^(6/80), about 1.19.
  const double g = std::pow(10.0, gainDb / (20.0 * 2.0 * order));  // G^(1/(2N))
  const double K = std::tan(kPi * NormalizedCorner(sampleRate, cutoffFrequency));
  const double K2 = K * K, g2 = g * g, ig = 1.0 / g, ig2 = ig * ig;
  int n = 0;
  // Order 5 writes biquads for k = 0 and 1, then one first-order section from the odd-order line
  // below: 3 sections in all.
  for (int k = 0; k < order / 2; ++k) {
    const double d = 2.0 * std::sin((2 * k + 1) * kPi / (2.0 * order));
    stages[n++].setCoefficients(K2 + d * ig * K + ig2, 2.0 * (K2 - ig2), K2 - d * ig * K + ig2,
                                K2 + d * g * K + g2, 2.0 * (K2 - g2), K2 - d * g * K + g2);
  }
  if (order % 2) stages[n++].setCoefficients(K + ig, K - ig, 0.0, K + g, K - g, 0.0);
  return n;
}

}  // namespace Butterworth

namespace detail {

// Defined in DspFiltersAvx2.cpp, built for AVX2.
bool RunStereoSeriesAvx2(int n, double* l, double* r, double gain, StereoSection* sections, int count);

bool RunStereoSeriesWide(KitSimd::EPath path, int n, double* l, double* r, double gain,
                         StereoSection* sections, int count)
{
#if defined(ZQ_SIMD_X86)
  // Every non-portable path goes to the 256-bit runner, which itself declines counts outside 2 to
  // 4 and short blocks; other builds always decline, so the caller runs the two-lane series
  // instead.
  if (path != KitSimd::EPath::kPortable) return RunStereoSeriesAvx2(n, l, r, gain, sections, count);
#else
  (void)path, (void)n, (void)l, (void)r, (void)gain, (void)sections, (void)count;
#endif
  return false;
}

}  // namespace detail

}  // namespace Dsp
