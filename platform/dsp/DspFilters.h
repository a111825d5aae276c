// Biquad filter designs and a multi-channel direct form II runner: the
// filters of the effect's tone and band-limiting stages.
//
//   Dsp::SimpleFilter<Dsp::RBJ::LowPass, 2> lp;           // two channels
//   lp.setup(48000.0, 8000.0, 1.0);                         // fs, corner, Q
//   Dsp::SimpleFilter<Dsp::Butterworth::HighShelf<2>, 2> hs;
//   hs.setup(2, 48000.0, 1200.0, 6.0);                      // order, fs, corner, dB
//   double* ch[2] = {left, right};
//   lp.process(n, ch);                                      // in place
//
// Threading: a filter is a plain value with no lock of its own. setup() only
// computes coefficients (no allocation, no system call) and keeps the channel
// states, so it may run on any thread between process() calls; the caller
// serialises the two (the plug-in lock). process() is real-time safe.
//
// Denormals: every section adds a constant offset of 1e-20 (about -400 dB)
// to its recursion input, so the states of a decaying filter settle at a
// tiny normal value instead of sinking into the denormal range, where the
// arithmetic slows down many times on x86. The offset appears at the output
// as the filter's DC gain times 1e-20.
#pragma once

#include "KIT_Simd.h"

#include <complex>

namespace Dsp {

// Added to each section's recursion input to keep its states normal.
constexpr double kDenormalGuard = 1e-20;

// One second-order section, normalised so that a0 = 1:
//   y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2]
class Biquad {
public:
  // The identity (pass-through) section.
  void setIdentity();
  // Coefficients as the cookbook writes them; divided through by a0 here.
  void setCoefficients(double a0, double a1, double a2, double b0, double b1, double b2);

  double getB0() const { return mB0; }
  double getB1() const { return mB1; }
  double getB2() const { return mB2; }
  double getA1() const { return mA1; }
  double getA2() const { return mA2; }

  // Complex response at a frequency given as a fraction of the sample rate.
  std::complex<double> response(double normalizedFrequency) const;

private:
  double mB0 = 1.0, mB1 = 0.0, mB2 = 0.0, mA1 = 0.0, mA2 = 0.0;
};

// Up to MaxStages sections in series. A fresh cascade passes signal unchanged.
template <int MaxStages>
class Cascade {
public:
  static constexpr int kMaxStages = MaxStages;

  int getNumStages() const { return mNumStages; }
  const Biquad& operator[](int stage) const { return mStages[stage]; }

  std::complex<double> response(double normalizedFrequency) const
  {
    std::complex<double> h(1.0, 0.0);
    for (int i = 0; i < mNumStages; ++i) h *= mStages[i].response(normalizedFrequency);
    return h;
  }

protected:
  Biquad mStages[MaxStages];
  int mNumStages = MaxStages;
};

namespace RBJ {

// Audio EQ Cookbook low-pass: w0 = 2 pi f / fs, alpha = sin(w0) / (2 Q).
class LowPass : public Cascade<1> {
public:
  void setup(double sampleRate, double cutoffFrequency, double q);
};

// Audio EQ Cookbook high-pass, same w0 and alpha.
class HighPass : public Cascade<1> {
public:
  void setup(double sampleRate, double cutoffFrequency, double q);
};

// Audio EQ Cookbook low shelf: A = 10^(gain/40),
// alpha = sin(w0)/2 * sqrt((A + 1/A)(1/S - 1) + 2).
class LowShelf : public Cascade<1> {
public:
  void setup(double sampleRate, double cutoffFrequency, double gainDb, double shelfSlope);
};

}  // namespace RBJ

namespace Butterworth {

// Designs `order` (1..maxOrder) high-shelf sections into `stages`; returns the
// number of sections written. The analog Butterworth low-shelf prototype of
// linear gain G has, with g = G^(1/(2N)), its poles on the circle of radius
// 1/g and its zeros on the circle of radius g, both at the Butterworth angles
// in the left half-plane: gain G at 0, 1 far above, sqrt(G) at the corner.
// The bilinear high-pass transform prewarped at the corner,
// S = K (1 + z^-1)/(1 - z^-1) with K = tan(pi f / fs), turns it into a
// digital high shelf with unity gain at 0 Hz, half the dB gain at the corner
// and the full gain at half the sample rate. Each conjugate pair at
// t = (2k + 1) pi / (2N), k = 0..N/2-1, becomes one biquad
//   (S^2 + 2 g sin(t) S + g^2) / (S^2 + 2 sin(t) S / g + 1/g^2),
// and an odd order's real pair (S + g)/(S + 1/g) a first-order section.
int DesignHighShelf(Biquad* stages, int maxOrder, int order, double sampleRate, double cutoffFrequency,
                    double gainDb);

// Butterworth high shelf of up to MaxOrder; order 2 is one biquad section.
// A fresh object has no sections (passes signal unchanged).
template <int MaxOrder>
class HighShelf : public Cascade<(MaxOrder + 1) / 2> {
public:
  HighShelf() { this->mNumStages = 0; }
  void setup(int order, double sampleRate, double cutoffFrequency, double gainDb)
  {
    this->mNumStages = DesignHighShelf(this->mStages, MaxOrder, order, sampleRate, cutoffFrequency, gainDb);
  }
};

}  // namespace Butterworth

// Direct form II state of one section: the two delayed recursion values.
struct DirectFormII {
  double mV1 = 0.0;
  double mV2 = 0.0;

  void reset() { mV1 = mV2 = 0.0; }

  double process1(double x, const Biquad& s)
  {
    const double w = x + kDenormalGuard - s.getA1() * mV1 - s.getA2() * mV2;
    const double y = s.getB0() * w + s.getB1() * mV1 + s.getB2() * mV2;
    mV2 = mV1;
    mV1 = w;
    return y;
  }
};

// A design plus one direct form II state per channel and section. The design's
// setup() is reached through this object and keeps the states.
template <class DesignClass, int Channels>
class SimpleFilter : public DesignClass {
public:
  static constexpr int kChannels = Channels;

  void reset()
  {
    for (auto& channel : mStates)
      for (auto& state : channel) state.reset();
  }

  const DirectFormII& getState(int channel, int stage) const { return mStates[channel][stage]; }
  DirectFormII& getState(int channel, int stage) { return mStates[channel][stage]; }

  // Filters numSamples samples of each of the Channels arrays in place.
  template <typename Sample>
  void process(int numSamples, Sample* const* arrayOfChannels)
  {
    const int stages = this->getNumStages();
    for (int c = 0; c < Channels; ++c) {
      Sample* x = arrayOfChannels[c];
      for (int k = 0; k < stages; ++k) {
        const Biquad& s = (*this)[k];
        // The state lives in registers for the whole block.
        DirectFormII st = mStates[c][k];
        for (int i = 0; i < numSamples; ++i) x[i] = static_cast<Sample>(st.process1(x[i], s));
        mStates[c][k] = st;
      }
    }
  }

private:
  DirectFormII mStates[Channels][DesignClass::kMaxStages];
};

// The runners of processSeries, by the kit's path (KIT_Simd.h): two lanes
// of the portable path, or on the AVX2 and AVX-512 paths sections skewed in
// time across 256-bit vectors (see DspFiltersAvx2.cpp), on the same
// operations in the same order, so with the same result.
namespace detail {

typedef KitSimd::V2 Stereo;

// One section with the coefficients in both lanes and each channel's state
// in its own lane.
struct StereoSection {
  Stereo b0, b1, b2, a1, a2, v1, v2;
};

inline Stereo Both(double x) { return Stereo{x, x}; }

inline void Scale(int n, double* l, double* r, double gain)
{
  for (int i = 0; i < n; ++i) {
    l[i] *= gain;
    r[i] *= gain;
  }
}

// N sections in series, then the gain, sample by sample: the same operations
// in the same order as DirectFormII::process1 on each channel.
template <int N>
void RunStereoSeries(int n, double* l, double* r, double gain, StereoSection* sections)
{
  StereoSection s[N];
  for (int k = 0; k < N; ++k) s[k] = sections[k];
  const Stereo guard = Both(kDenormalGuard), g = Both(gain);
  for (int i = 0; i < n; ++i) {
    Stereo x = {l[i], r[i]};
    for (int k = 0; k < N; ++k) {
      const Stereo w = x + guard - s[k].a1 * s[k].v1 - s[k].a2 * s[k].v2;
      x = s[k].b0 * w + s[k].b1 * s[k].v1 + s[k].b2 * s[k].v2;
      s[k].v2 = s[k].v1;
      s[k].v1 = w;
    }
    x = x * g;
    l[i] = x[0];
    r[i] = x[1];
  }
  for (int k = 0; k < N; ++k) sections[k] = s[k];
}

// Runs 2 to 4 sections over n samples on the wide path chosen, when it has
// one and n is long enough; returns false, touching nothing, otherwise.
bool RunStereoSeriesWide(KitSimd::EPath path, int n, double* l, double* r, double gain,
                         StereoSection* sections, int count);

template <class F>
void Gather(StereoSection* out, int& count, F& filter)
{
  for (int k = 0; k < filter.getNumStages(); ++k) {
    const Biquad& b = filter[k];
    const DirectFormII &sl = filter.getState(0, k), &sr = filter.getState(1, k);
    out[count++] = {Both(b.getB0()), Both(b.getB1()),        Both(b.getB2()),       Both(b.getA1()),
                    Both(b.getA2()), Stereo{sl.mV1, sr.mV1}, Stereo{sl.mV2, sr.mV2}};
  }
}

template <class F>
void Scatter(const StereoSection* in, int& count, F& filter)
{
  for (int k = 0; k < filter.getNumStages(); ++k, ++count) {
    filter.getState(0, k) = {in[count].v1[0], in[count].v2[0]};
    filter.getState(1, k) = {in[count].v1[1], in[count].v2[1]};
  }
}

}  // namespace detail

// Two-channel filters in series over one block of l and r, in place, each
// output then scaled by `gain`: the same result, bit for bit, as running each
// filter's process() in turn and then the gain, in one pass with the
// channels side by side in one vector (on the wide path, 2 to 4 sections
// side by side too, on blocks of at least three samples a section). Up to
// four sections in all run this way; more fall back to one filter at a time.
// Real-time safe.
template <class... Filters>
void processSeriesOn(KitSimd::EPath path, int n, double* l, double* r, double gain, Filters&... filters)
{
  constexpr int kMax = (0 + ... + Filters::kMaxStages);
  static_assert(((Filters::kChannels == 2) && ...), "two-channel filters only");
  detail::StereoSection sections[kMax > 0 ? kMax : 1];
  int count = 0;
  (detail::Gather(sections, count, filters), ...);
  switch (count) {
    case 0:
      return detail::Scale(n, l, r, gain);
    case 1:
      detail::RunStereoSeries<1>(n, l, r, gain, sections);
      break;
    case 2:
      if (!detail::RunStereoSeriesWide(path, n, l, r, gain, sections, count))
        detail::RunStereoSeries<2>(n, l, r, gain, sections);
      break;
    case 3:
      if (!detail::RunStereoSeriesWide(path, n, l, r, gain, sections, count))
        detail::RunStereoSeries<3>(n, l, r, gain, sections);
      break;
    case 4:
      if (!detail::RunStereoSeriesWide(path, n, l, r, gain, sections, count))
        detail::RunStereoSeries<4>(n, l, r, gain, sections);
      break;
    default: {
      double* io[2] = {l, r};
      (filters.process(n, io), ...);
      return detail::Scale(n, l, r, gain);
    }
  }
  count = 0;
  (detail::Scatter(sections, count, filters), ...);
}

// processSeriesOn with the widest path this processor runs.
template <class... Filters>
void processSeries(int n, double* l, double* r, double gain, Filters&... filters)
{
  processSeriesOn(KitSimd::Best(), n, l, r, gain, filters...);
}

}  // namespace Dsp
