#include "Zarquel.h"

#include "IFxPlugDescription.h"
#include "IGraphicsMac.h"
#include "ImpulseStretch.h"
#include "KIT_Simd.h"
#include "ZarquelSaturation.h"
#include "KIT_Mutex.h"
#include "ZarquelLayout.h"
#include "ZarquelResource.h"

#include <algorithm>
#include <cmath>
#include <limits>

const float Zarquel::mIR[512] = {
#include "ZarquelImpulse.inc"
};

IFxRTAS* MakePlug()
{
  static KIT_Mutex sMutex;  // one construction at a time in the process
  KIT_Mutex::Guard lock(sMutex);
  return new Zarquel(IFxInstanceInfo());
}

const IFxPlugDescription& PlugDescription()
{
  static const IFxPlugDescription description = {
      PLUG_NAMES,
      PLUG_MFR_NAMES,
      PLUG_UNIQUE_ID,
      PLUG_MFR_ID,
      PLUG_CHANNEL_IO,
      PLUG_TYPE_IDS,
      static_cast<int>(sizeof PLUG_TYPE_IDS / sizeof PLUG_TYPE_IDS[0]),
      GUI_WIDTH,
      GUI_HEIGHT,
      BUNDLE_ID};
  return description;
}

Zarquel::Zarquel(IFxInstanceInfo instanceInfo)
  : IFxRTAS(instanceInfo, kNumParams, PLUG_CHANNEL_IO, 0, PLUG_NAME, PLUG_PRODUCT, PLUG_MFR, PLUG_VER,
            static_cast<int>(PLUG_UNIQUE_ID), static_cast<int>(PLUG_MFR_ID), PLUG_LATENCY, PLUG_DOES_MIDI,
            PLUG_DOES_STATE_CHUNKS, PLUG_IS_INST, PLUG_SC_CHANS)
{
  InitParams(*this);

  IGraphicsMac* editor = new IGraphicsMac(this, GUI_WIDTH, GUI_HEIGHT, 0);
  editor->mBundleID.Set(BUNDLE_ID);
  ZarquelLayout layout;
  layout.Build(editor);
  mMeterIdx = layout.meterIdx;
  AttachGraphics(editor);
}

Zarquel::~Zarquel() = default;

void Zarquel::DesignToneShelves()
{
  // One design for initialisation and for a turn of the knob, so that a
  // setting sounds the same whichever way it was reached.
  const double tone = GetParamAtIdx(kTone)->GetValue();
  mHighShelf.setup(2, mFilterSampleRate, 1200.0, tone);
  mLowShelf.setup(mFilterSampleRate, 85.0, -4.0 * tone, 1.0);
}

void Zarquel::Reset()
{
  KIT_Mutex::Guard lock(mPlugLock);
  const double rate = GetSampleRate();
  if (rate == mFilterSampleRate) return;  // same rate: keep states and impulse
  mFilterSampleRate = rate;

  mLowPass.setup(mFilterSampleRate, GetParamAtIdx(kLowpass)->GetValue(), 1.0);
  mHighPass.setup(mFilterSampleRate, GetParamAtIdx(kHighpass)->GetValue(), 1.0);
  DesignToneShelves();

  ImpulseStretch::Fill(mIR, rate, mImpulse);
  mEngine.SetImpulse(&mImpulse, 0, 0, 0, 0, 0);
}

void Zarquel::OnParamChange(int paramIdx)
{
  KIT_Mutex::Guard lock(mPlugLock);
  if (mFilterSampleRate == 0.0) return;
  switch (paramIdx) {
    case kHighpass:
      mHighPass.setup(mFilterSampleRate, GetParamAtIdx(kHighpass)->GetValue(), 1.0);
      break;
    case kLowpass:
      mLowPass.setup(mFilterSampleRate, GetParamAtIdx(kLowpass)->GetValue(), 1.0);
      break;
    case kTone:
      DesignToneShelves();
      break;
    default:
      break;  // Drive and Output are read by the chain as it runs
  }
}

void Zarquel::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames)
{
  const int n = std::max(nFrames, 0);
  double* outL = outputs[0];
  double* outR = outputs[1];

  // Input gain. A non-finite sample from upstream would live on in the
  // convolution history and the filter states, so it enters as silence.
  // Two samples a step, masked rather than branched: the compiler would
  // otherwise branch on each sample.
  using KitSimd::V2;
  typedef KitSimd::Ints<V2> M2;
  const V2 largest = KitSimd::Splat<V2>(std::numeric_limits<double>::max());
  const M2 magnitude = {0x7FFFFFFFFFFFFFFFLL, 0x7FFFFFFFFFFFFFFFLL};
  for (int c = 0; c < 2; ++c) {
    const double* in = inputs[c];
    double* out = outputs[c];
    int i = 0;
    for (; i + 2 <= n; i += 2) {
      const V2 x = KitSimd::Load<V2>(in + i);
      const M2 finite = (V2)((M2)x & magnitude) <= largest;
      KitSimd::Store(out + i, (V2)((M2)(ZarquelChain::kInputGain * x) & finite));
    }
    if (i < n) out[i] = std::isfinite(in[i]) ? ZarquelChain::kInputGain * in[i] : 0.0;
  }

  const double drive = GetParamAtIdx(kDrive)->GetValue();
  double peak = 0.0;
  // With no impulse loaded (no storage for it, or a rate too low for one
  // tap) the stage passes the signal on rather than muting the effect.
  if (mEngine.GetImpulseLength() > 0) {
    mEngine.Add(outputs, n, 2);
    const int m = std::min(n, std::max(mEngine.Avail(n), 0));
    const int lead = n - m;  // zeros, which the saturation keeps at zero
    std::fill(outL, outL + lead, 0.0);
    std::fill(outR, outR + lead, 0.0);
    if (m > 0) {
      // The saturation reads the engine's output where it lies: no copy.
      double* dst[2] = {outL + lead, outR + lead};
      peak = Saturate(mEngine.Get(), dst, m, drive);
      mEngine.Advance(m);
    }
  } else {
    peak = Saturate(outputs, outputs, n, drive);
  }
  FilterAndMeter(outputs, n, peak);
}

double Zarquel::Saturate(double* const* src, double* const* dst, int n, double drive)
{
  const double* in[2] = {src[0], src[1]};
  for (int c = 0; c < 2; ++c) {
    // A long block comes back convolved in place, in the same range; a
    // range that overlaps another way is moved first.
    const bool overlap = in[c] != dst[c] && in[c] < dst[c] + n && dst[c] < in[c] + n;
    if (overlap) {
      std::memmove(dst[c], in[c], sizeof(double) * static_cast<size_t>(n));
      in[c] = dst[c];
    }
  }
  return ZarquelSaturation::Shape(in[0], in[1], dst[0], dst[1], n, drive);
}

void Zarquel::FilterAndMeter(double** io, int n, double peak)
{
  const double tone = GetParamAtIdx(kTone)->GetValue();
  const double gain = GetParamAtIdx(kOutput)->GetValue();
  if (n > 0) {
    double* l = io[0];
    double* r = io[1];
    if (tone > 0.0) Dsp::processSeries(n, l, r, gain, mLowPass, mHighPass, mHighShelf);
    else if (tone < 0.0) Dsp::processSeries(n, l, r, gain, mLowPass, mHighPass, mLowShelf);
    else Dsp::processSeries(n, l, r, gain, mLowPass, mHighPass);
  }

  mMeterLevel = ZarquelChain::MeterStep(mMeterLevel, peak);
  if (IGraphics* graphics = GetGraphics()) graphics->SetControlFromPlug(mMeterIdx, mMeterLevel);
}
