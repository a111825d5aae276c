// The effect: parameter table, filter and impulse set-up at each rate, the
// signal chain against an independent model of it, the meter, bad input, and
// processed against bypassed blocks.
#include "IGraphicsMac.h"
#include "Zarquel.h"
#include "ZarquelLayout.h"
#include "ZarquelResource.h"
#include "support/ZarquelTestAccess.h"

#include "FourCC.h"
#include "IFxPlugDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using A = ZarquelTestAccess;
using Signal = std::vector<double>;

std::unique_ptr<Zarquel> NewEffect()
{
  IFxRTAS* plug = MakePlug();
  auto* z = dynamic_cast<Zarquel*>(plug);
  EXPECT_NE(z, nullptr);
  return std::unique_ptr<Zarquel>(z);
}

std::unique_ptr<Zarquel> NewEffectAt(double rate)
{
  auto z = NewEffect();
  z->SetSampleRate(rate);
  z->Reset();
  return z;
}

void SetParam(Zarquel& z, int idx, double value, bool notify = true)
{
  z.GetParamAtIdx(idx)->SetValue(value);
  if (notify) z.OnParamChange(idx);
}

template <class F>
bool SameDesign(const F& a, const F& b)
{
  if (a.getNumStages() != b.getNumStages()) return false;
  for (int k = 0; k < a.getNumStages(); ++k) {
    const Dsp::Biquad &x = a[k], &y = b[k];
    if (x.getB0() != y.getB0() || x.getB1() != y.getB1() || x.getB2() != y.getB2() ||
        x.getA1() != y.getA1() || x.getA2() != y.getA2())
      return false;
  }
  return true;
}

template <class F>
bool SameStates(const F& a, const F& b)
{
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < a.getNumStages(); ++k)
      if (a.getState(c, k).mV1 != b.getState(c, k).mV1 || a.getState(c, k).mV2 != b.getState(c, k).mV2)
        return false;
  return true;
}

Signal Noise(size_t n, double amplitude, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-amplitude, amplitude);
  Signal s(n);
  for (double& v : s) v = dist(rng);
  return s;
}

// Runs two channels through the effect's own processing call in the given block sizes.
void RunDouble(Zarquel& z, const Signal& inL, const Signal& inR, Signal& outL, Signal& outR,
               const std::vector<int>& blocks)
{
  outL.assign(inL.size(), 0.0);
  outR.assign(inR.size(), 0.0);
  size_t pos = 0;
  for (size_t b = 0; pos < inL.size(); ++b) {
    const int n =
        static_cast<int>(std::min<size_t>(static_cast<size_t>(blocks[b % blocks.size()]), inL.size() - pos));
    Signal bl(inL.begin() + static_cast<long>(pos), inL.begin() + static_cast<long>(pos) + n);
    Signal br(inR.begin() + static_cast<long>(pos), inR.begin() + static_cast<long>(pos) + n);
    double* ins[2] = {bl.data(), br.data()};
    double* outs[2] = {outL.data() + pos, outR.data() + pos};
    z.ProcessDoubleReplacing(ins, outs, n);
    pos += static_cast<size_t>(n);
  }
}

// Runs float buffers through the host-binding path, as the host would.
void RunFloat(Zarquel& z, std::vector<float>& inL, std::vector<float>& inR, std::vector<float>& outL,
              std::vector<float>& outR, bool bypassed = false)
{
  outL.assign(inL.size(), 0.0f);
  outR.assign(inR.size(), 0.0f);
  float* ins[2] = {inL.data(), inR.data()};
  float* outs[2] = {outL.data(), outR.data()};
  const int n = static_cast<int>(inL.size());
  if (bypassed) z.ProcessAudioBypassed(ins, outs, n);
  else z.ProcessAudio(ins, outs, n);
}

// ---------------------------------------------------------------- construction

// What a host sees of each parameter: its name, its range at the ends of the
// normalised scale, its default, and one decimal in its display. An instance
// starts on the defaults, stereo, with no latency and the meter after the
// five parameters.
TEST(ZarquelConstruction, EachParameterSpansItsRangeFromItsDefault)
{
  auto z = NewEffect();
  struct Row {
    const char* name;
    double value, min, max;
    const char* shown;
  };
  const Row rows[] = {
      {"Highpass", 20, 20, 1000, "20.0"}, {"Lowpass", 22000, 1000, 22000, "22000.0"},
      {"Tone", 0, -10, 10, "0.0"},        {"Drive", 1, 1, 7, "1.0"},
      {"Output", 1, 0, 2, "1.0"},
  };
  ASSERT_EQ(z->GetNParams(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(rows[i].name);
    IParam* p = z->GetParamAtIdx(i);
    EXPECT_STREQ(p->GetNameForHost(), rows[i].name);
    EXPECT_EQ(p->GetValue(), rows[i].value);
    char text[32];
    p->GetDisplayForHost(p->GetValue(), false, text, sizeof text, true);
    EXPECT_STREQ(text, rows[i].shown);
    p->SetNormalized(0.0);
    EXPECT_EQ(p->GetValue(), rows[i].min);
    p->SetNormalized(1.0);
    EXPECT_EQ(p->GetValue(), rows[i].max);
    p->SetValue(rows[i].max * 10 + 100);
    EXPECT_EQ(p->GetValue(), rows[i].max) << "held to its range";
  }
  EXPECT_STREQ(z->GetEffectName(), "Zarquel");
  EXPECT_EQ(z->GetNInChannels(), 2);
  EXPECT_EQ(z->GetLatency(), 0);
  EXPECT_EQ(A::MeterIdx(*z), 6);
}

// The editor the effect builds: a Mac editor of 640 by 385 with the
// background, five knobs and the meter in the layout's order, the knobs on
// their parameters' defaults and the meter at rest.
TEST(ZarquelEditor, BuiltFromTheLayoutWithEachKnobOnItsDefault)
{
  std::unique_ptr<Zarquel> z(static_cast<Zarquel*>(MakePlug()));
  auto* editor = dynamic_cast<IGraphicsMac*>(z->GetGraphics());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->Width(), 640);
  EXPECT_EQ(editor->Height(), 385);
  EXPECT_EQ(editor->FPS(), 25);
  EXPECT_STREQ(editor->mBundleID.Get(), BUNDLE_ID);
  ASSERT_EQ(editor->NControls(), 7);
  EXPECT_EQ(editor->GetControl(0)->GetRECT(), IRECT(0, 0, 640, 385));
  struct Expected {
    int idx, param;
    double value;
  } knobs[] = {{1, 3, 0.0}, {2, 4, 0.5}, {3, 1, 1.0}, {4, 0, 0.0}, {5, 2, 0.5}};
  for (const Expected& k : knobs) {
    IControl* c = editor->GetControl(k.idx);
    const ZarquelLayout::Knob& place = ZarquelLayout::kKnobs[k.idx - 1];
    EXPECT_EQ(c->ParamIdx(), k.param) << k.idx;
    EXPECT_NEAR(c->GetValue(), k.value, 1e-12) << k.idx;
    EXPECT_EQ(c->GetRECT().left, place.x);
    EXPECT_EQ(c->GetRECT().top, place.y);
    EXPECT_EQ(c->GetHitRECT(), c->GetRECT());
  }
  IControl* meter = editor->GetControl(6);
  EXPECT_EQ(meter->ParamIdx(), -1);
  EXPECT_EQ(meter->GetValue(), 0.0);
  EXPECT_EQ(meter->GetRECT().left, ZarquelLayout::kMeterX);
  // A click on the Drive knob's corner is on the Drive knob; the meter and
  // the background change no parameter.
  EXPECT_EQ(editor->GetParamIdxForPTAutomation(47, 70), 3);
  EXPECT_EQ(editor->GetParamIdxForPTAutomation(ZarquelLayout::kMeterX + 2, ZarquelLayout::kMeterY + 2), -1);
  EXPECT_EQ(editor->GetParamIdxForPTAutomation(2, 2), -1);
}

// What the host sees of the plug-in comes from this record alone, so it must
// agree with the instance it describes: its first name, one effect type for
// each of the instance's channel configurations, the editor's size and the
// bundle its images are looked up in. The IDs are the ones saved sessions
// carry, so they may never change.
TEST(ZarquelConstruction, DescriptionAgreesWithTheInstanceAndKeepsItsIDs)
{
  const IFxPlugDescription& d = PlugDescription();
  std::unique_ptr<Zarquel> z(static_cast<Zarquel*>(MakePlug()));
  const std::string names = d.mPlugNames;
  EXPECT_EQ(names.substr(0, names.find('\n')), z->GetEffectName());
  ASSERT_EQ(d.mNumTypeIDs, z->GetNChannelIO());
  for (int i = 0; i < z->GetNChannelIO(); ++i) {
    const auto* io = z->GetChannelIO(i);
    EXPECT_EQ(io->mIn, i + 1);
    EXPECT_EQ(io->mOut, i + 1);
  }
  auto* editor = dynamic_cast<IGraphicsMac*>(z->GetGraphics());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(d.mEditorWidth, editor->Width());
  EXPECT_EQ(d.mEditorHeight, editor->Height());
  EXPECT_STREQ(d.mBundleID, editor->mBundleID.Get());
  EXPECT_EQ(d.mUniqueID, FourCC("ZQKV"));
  EXPECT_EQ(d.mManufacturerID, FourCC("VLMR"));
  EXPECT_EQ(d.mTypeIDs[0], FourCC("CEN1"));
  EXPECT_EQ(d.mTypeIDs[1], FourCC("CEN2"));
}

TEST(ZarquelConstruction, ParameterChangesBeforeResetDesignNothing)
{
  auto z = NewEffect();
  auto fresh = NewEffect();
  const double values[] = {400, 5000, 2.5, 4, 0.5};
  for (int i = 0; i < 5; ++i) SetParam(*z, i, values[i]);
  for (int i = -1; i < 7; ++i) z->OnParamChange(i);
  EXPECT_EQ(A::FilterRate(*z), 0.0);
  EXPECT_TRUE(SameDesign(A::LowPass(*z), A::LowPass(*fresh)));
  EXPECT_TRUE(SameDesign(A::HighPass(*z), A::HighPass(*fresh)));
  EXPECT_TRUE(SameDesign(A::HighShelf(*z), A::HighShelf(*fresh)));
  EXPECT_TRUE(SameDesign(A::LowShelf(*z), A::LowShelf(*fresh)));

  // The first Reset designs from the values restored before it.
  z->SetSampleRate(48000);
  z->Reset();
  Dsp::RBJ::LowPass lp;
  lp.setup(48000, 5000, 1.0);
  Dsp::RBJ::HighPass hp;
  hp.setup(48000, 400, 1.0);
  EXPECT_TRUE(SameDesign(static_cast<const Dsp::RBJ::LowPass&>(A::LowPass(*z)), lp));
  EXPECT_TRUE(SameDesign(static_cast<const Dsp::RBJ::HighPass&>(A::HighPass(*z)), hp));
}

// ---------------------------------------------------------------- impulse

TEST(ZarquelImpulse, LengthFollowsTheRate)
{
  const struct {
    double rate;
    int length;
  } cases[] = {{22050, 256},  {44100, 512},   {48000, 557},  {88200, 1024},
               {96000, 1115}, {176400, 2048}, {192000, 2229}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    auto z = NewEffectAt(c.rate);
    EXPECT_EQ(A::FilterRate(*z), c.rate);
    EXPECT_EQ(A::Impulse(*z).GetLength(), c.length);
    EXPECT_EQ(A::Impulse(*z).GetNumChannels(), 1);
    EXPECT_EQ(A::Engine(*z).GetImpulseLength(), c.length);
  }
}

TEST(ZarquelImpulse, TapsAtTheTellingRates)
{
  {
    auto z = NewEffectAt(44100);  // the table itself, unscaled
    const double* ir = A::Impulse(*z).GetChannel(0);
    for (int k = 0; k < 512; ++k) ASSERT_EQ(ir[k], static_cast<double>(Zarquel::mIR[k])) << k;
  }
  {
    auto z = NewEffectAt(48000);
    EXPECT_DOUBLE_EQ(A::Impulse(*z).GetChannel(0)[0],
                     static_cast<double>(Zarquel::mIR[0]) * (44100.0 / 48000.0));
    EXPECT_NEAR(A::Impulse(*z).GetChannel(0)[0], 0.000199 * 44100.0 / 48000.0, 1e-9);
  }
  {
    auto z = NewEffectAt(88200);  // the last tap interpolates half-way past the table's end
    EXPECT_DOUBLE_EQ(A::Impulse(*z).GetChannel(0)[1023],
                     0.5 * (0.5 * static_cast<double>(Zarquel::mIR[511])));
    EXPECT_DOUBLE_EQ(A::Impulse(*z).GetChannel(0)[1022], 0.5 * static_cast<double>(Zarquel::mIR[511]));
  }
  {
    auto z = NewEffectAt(22050);
    const double* ir = A::Impulse(*z).GetChannel(0);
    for (int k = 0; k < 256; ++k) ASSERT_EQ(ir[k], 2.0 * static_cast<double>(Zarquel::mIR[2 * k])) << k;
  }
}

TEST(ZarquelImpulse, GainAtZeroHertzStaysNearTheTables)
{
  const struct {
    double rate;
    double sum;
  } cases[] = {{44100, -0.084428}, {48000, -0.076465}, {96000, -0.081176}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    auto z = NewEffectAt(c.rate);
    const KIT_ImpulseBuffer& ir = A::Impulse(*z);
    double sum = 0.0;
    for (int k = 0; k < ir.GetLength(); ++k) sum += ir.GetChannel(0)[k];
    EXPECT_NEAR(sum, c.sum, 0.5e-6);
  }
}

TEST(ZarquelImpulse, WithoutAnImpulseTheConvolutionStagePassesTheSignalOn)
{
  const struct {
    const char* what;
    double rate;
    bool dropStorage;  // the impulse's storage could not be had
  } cases[] = {{"a rate too low for one tap", 1.0, false}, {"no storage for the impulse", 48000.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto z = NewEffectAt(c.rate);
    auto twin = NewEffectAt(c.rate);
    if (c.dropStorage) {
      A::Impulse(*z).SetLength(0);
      A::Engine(*z).SetImpulse(&A::Impulse(*z), 0, 0, 0, 0, 0);
    }
    ASSERT_EQ(A::Engine(*z).GetImpulseLength(), 0);
    const std::vector<int> blocks = {64, 300};
    const Signal inL = Noise(1500, 0.3, 31), inR = Noise(1500, 0.2, 32);
    Signal outL, outR;
    RunDouble(*z, inL, inR, outL, outR, blocks);

    // The twin runs only the steps after the convolution, on the gained input.
    Signal wantL(inL.size()), wantR(inR.size());
    for (size_t i = 0; i < inL.size(); ++i) {
      wantL[i] = ZarquelChain::kInputGain * inL[i];
      wantR[i] = ZarquelChain::kInputGain * inR[i];
    }
    for (size_t pos = 0, b = 0; pos < inL.size(); ++b) {
      const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(blocks[b % 2]), inL.size() - pos));
      double* io[2] = {wantL.data() + pos, wantR.data() + pos};
      A::AfterConvolution(*twin, io, io, n);
      pos += static_cast<size_t>(n);
    }
    EXPECT_EQ(outL, wantL);
    EXPECT_EQ(outR, wantR);
    EXPECT_EQ(A::Meter(*z), A::Meter(*twin));
    EXPECT_GT(A::Meter(*z), 0.1);  // not muted
  }
}

// ---------------------------------------------------------------- filter designs

struct ToneCase {
  double tone;
  bool byReset;  // designed by the first Reset (value restored before it) or by a turn of the knob
};

TEST(ZarquelFilters, ToneShelvesHaveOneDesignWhicheverWayTheyAreReached)
{
  const ToneCase cases[] = {{2.5, true}, {2.5, false}, {-2.5, true}, {-2.5, false}, {10, true}, {-10, false}};
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "tone " << c.tone << (c.byReset ? " by Reset" : " by OnParamChange"));
    auto z = NewEffect();
    z->SetSampleRate(48000);
    if (c.byReset) {
      SetParam(*z, Zarquel::kTone, c.tone);
      z->Reset();
    } else {
      z->Reset();
      SetParam(*z, Zarquel::kTone, c.tone);
    }
    Dsp::Butterworth::HighShelf<2> hs;
    hs.setup(2, 48000, 1200.0, c.tone);
    Dsp::RBJ::LowShelf ls;
    ls.setup(48000, 85.0, -4.0 * c.tone, 1.0);
    EXPECT_TRUE(SameDesign(static_cast<const Dsp::Butterworth::HighShelf<2>&>(A::HighShelf(*z)), hs));
    EXPECT_TRUE(SameDesign(static_cast<const Dsp::RBJ::LowShelf&>(A::LowShelf(*z)), ls));
  }
}

TEST(ZarquelFilters, EachParameterRedesignsOnlyItsOwnFiltersAndKeepsStates)
{
  for (int idx = 0; idx < 5; ++idx) {
    SCOPED_TRACE(idx);
    auto z = NewEffectAt(44100);
    SetParam(*z, Zarquel::kTone, 1.0);
    Signal in = Noise(300, 0.5, 7), outL, outR;
    RunDouble(*z, in, in, outL, outR, {300});
    const auto lp = A::LowPass(*z);  // copies of designs and states to compare with
    const auto hp = A::HighPass(*z);
    const auto hs = A::HighShelf(*z);
    const auto ls = A::LowShelf(*z);

    const double newValues[] = {500, 3000, -3, 5, 0.2};
    SetParam(*z, idx, newValues[idx]);
    EXPECT_EQ(!SameDesign(A::HighPass(*z), hp), idx == Zarquel::kHighpass);
    EXPECT_EQ(!SameDesign(A::LowPass(*z), lp), idx == Zarquel::kLowpass);
    EXPECT_EQ(!SameDesign(A::HighShelf(*z), hs), idx == Zarquel::kTone);
    EXPECT_EQ(!SameDesign(A::LowShelf(*z), ls), idx == Zarquel::kTone);
    EXPECT_TRUE(SameStates(A::LowPass(*z), lp));
    EXPECT_TRUE(SameStates(A::HighPass(*z), hp));
    EXPECT_TRUE(SameStates(A::HighShelf(*z), hs));
    EXPECT_TRUE(SameStates(A::LowShelf(*z), ls));
  }
}

TEST(ZarquelFilters, SecondResetAtTheSameRateKeepsEverything)
{
  auto a = NewEffectAt(48000);
  auto b = NewEffectAt(48000);
  const Signal in1 = Noise(700, 0.3, 1), in2 = Noise(700, 0.3, 2);
  Signal aL, aR, bL, bR;
  RunDouble(*a, in1, in2, aL, aR, {700});
  RunDouble(*b, in1, in2, bL, bR, {700});
  a->Reset();  // same rate: no change to designs, states or the convolution's tail
  RunDouble(*a, in2, in1, aL, aR, {64});
  RunDouble(*b, in2, in1, bL, bR, {64});
  EXPECT_EQ(aL, bL);
  EXPECT_EQ(aR, bR);

  a->SetSampleRate(96000);
  a->Reset();
  EXPECT_EQ(A::FilterRate(*a), 96000.0);
  EXPECT_EQ(A::Impulse(*a).GetLength(), 1115);
}

// A Lowpass at or above half the rate is held at 0.4999 of it: one filter
// for every such value, which passes the band and takes out only half the
// rate itself; a value just under the hold is a filter of its own.
struct HeldLowpassCase {
  double rate, lowestHeld, belowHold;
};

TEST(ZarquelFilters, LowpassAtOrAboveHalfTheRateIsOneFilterThatPassesTheBand)
{
  const HeldLowpassCase cases[] = {{8000, 4000, 3999}, {22050, 11023, 11022}};
  for (const HeldLowpassCase& c : cases) {
    SCOPED_TRACE(c.rate);
    const Signal in = Noise(4000, 0.3, 5);
    auto top = NewEffectAt(c.rate);  // the default Lowpass, 22000 Hz
    Signal topL, topR;
    RunDouble(*top, in, in, topL, topR, {256});
    for (double value : {c.lowestHeld, c.rate / 2 + 1000, 21999.0}) {
      SCOPED_TRACE(value);
      auto z = NewEffectAt(c.rate);
      SetParam(*z, Zarquel::kLowpass, value);
      Signal l, r;
      RunDouble(*z, in, in, l, r, {256});
      EXPECT_EQ(l, topL);
      EXPECT_EQ(r, topR);
    }
    auto below = NewEffectAt(c.rate);
    SetParam(*below, Zarquel::kLowpass, c.belowHold);
    EXPECT_FALSE(SameDesign(A::LowPass(*below), A::LowPass(*top)));

    const auto& lp = A::LowPass(*top);
    const auto db = [&lp](double f) { return 20.0 * std::log10(std::abs(lp.response(f))); };
    for (double f = 0.0; f <= 0.4975; f += 0.0025) EXPECT_NEAR(db(f), 0.0, 0.01) << f;
    double peak = -INFINITY;
    for (double f = 0.4975; f < 0.5; f += 1e-6) peak = std::max(peak, db(f));
    EXPECT_NEAR(peak, 1.25, 0.01);
    EXPECT_LT(std::abs(lp.response(0.5)), 1e-6);
  }
}

// ---------------------------------------------------------------- chain

TEST(ZarquelChain, SaturationStages)
{
  using namespace ZarquelChain;
  const double a = StageOne(0.5, 1.0);
  const double b = StageTwo(a, 1.0);
  EXPECT_NEAR(a, 0.459907336, 1e-9);
  EXPECT_NEAR(b, 0.422969761, 1e-9);
  EXPECT_NEAR(MakeUp(b, 1.0), 0.528712201, 1e-9);
  EXPECT_NEAR(MakeUp(StageTwo(StageOne(0.5, 7.0), 7.0), 7.0), 0.163826681, 1e-9);

  // Loud samples saturate to the same ceiling whatever their size, keeping their sign.
  for (double x : {100.0, 1e6, 1e300, -100.0, -1e6}) {
    SCOPED_TRACE(x);
    const double sign = x < 0 ? -1.0 : 1.0;
    EXPECT_NEAR(StageOne(x, 1.0), sign * 0.977995, 0.5e-6);
    EXPECT_NEAR(MakeUp(StageTwo(StageOne(x, 1.0), 1.0), 1.0), sign * 0.894687, 0.5e-6);
    EXPECT_NEAR(MakeUp(StageTwo(StageOne(x, 7.0), 7.0), 7.0), sign * 0.163827, 0.5e-6);
  }
  // Unit slope at zero.
  EXPECT_NEAR(StageOne(1e-9, 1.0) / 1e-9, 1.0, 1e-6);
  EXPECT_NEAR(StageTwo(1e-9, 1.0) / 1e-9, 1.0, 1e-6);
}

TEST(ZarquelChain, MeterEnvelope)
{
  using ZarquelChain::MeterStep;
  double level = 0.0;
  const double rising[] = {0.6, 0.84, 0.936};
  for (double expected : rising) {
    level = MeterStep(level, 1.0);
    EXPECT_NEAR(level, expected, 1e-12);
  }
  EXPECT_NEAR(MeterStep(1.0, 0.0), 0.95, 1e-12);
  EXPECT_EQ(MeterStep(1.5, 1.8), 0.4 * 1.5 + 0.6 * 1.8);  // no clamp at 1
}

// An independent model of one channel pair through the whole chain.
struct Model {
  Signal outL, outR;
  std::vector<double> meter;  // after each block
};

Model RunModel(Zarquel& z, const Signal& inL, const Signal& inR, const std::vector<int>& blocks)
{
  const double rate = z.GetSampleRate();
  const double hpf = z.GetParamAtIdx(Zarquel::kHighpass)->GetValue();
  const double lpf = z.GetParamAtIdx(Zarquel::kLowpass)->GetValue();
  const double tone = z.GetParamAtIdx(Zarquel::kTone)->GetValue();
  const double d = z.GetParamAtIdx(Zarquel::kDrive)->GetValue();
  const double g = z.GetParamAtIdx(Zarquel::kOutput)->GetValue();
  const KIT_ImpulseBuffer& ir = A::Impulse(z);
  const size_t n = inL.size();

  Model m;
  Signal l(n), r(n), sat(n);  // sat: |L + R| where the meter reads it
  for (size_t i = 0; i < n; ++i) {
    double cl = 0.0, cr = 0.0;
    for (int k = 0; k < ir.GetLength() && static_cast<size_t>(k) <= i; ++k) {
      cl += ir.GetChannel(0)[k] * ZarquelChain::kInputGain * inL[i - static_cast<size_t>(k)];
      cr += ir.GetChannel(0)[k] * ZarquelChain::kInputGain * inR[i - static_cast<size_t>(k)];
    }
    const double sl = ZarquelChain::StageTwo(ZarquelChain::StageOne(cl, d), d);
    const double sr = ZarquelChain::StageTwo(ZarquelChain::StageOne(cr, d), d);
    sat[i] = std::fabs(sl + sr);
    l[i] = sl / (0.8 * d);
    r[i] = sr / (0.8 * d);
  }
  Dsp::SimpleFilter<Dsp::RBJ::LowPass, 2> lp;
  Dsp::SimpleFilter<Dsp::RBJ::HighPass, 2> hp;
  Dsp::SimpleFilter<Dsp::Butterworth::HighShelf<2>, 2> hs;
  Dsp::SimpleFilter<Dsp::RBJ::LowShelf, 2> ls;
  lp.setup(rate, lpf, 1.0);
  hp.setup(rate, hpf, 1.0);
  hs.setup(2, rate, 1200.0, tone);
  ls.setup(rate, 85.0, -4.0 * tone, 1.0);
  double* ch[2] = {l.data(), r.data()};
  lp.process(static_cast<int>(n), ch);
  hp.process(static_cast<int>(n), ch);
  if (tone > 0) hs.process(static_cast<int>(n), ch);
  if (tone < 0) ls.process(static_cast<int>(n), ch);
  for (size_t i = 0; i < n; ++i) {
    l[i] *= g;
    r[i] *= g;
  }
  m.outL = l;
  m.outR = r;

  double level = 0.0;
  size_t pos = 0;
  for (size_t b = 0; pos < n; ++b) {
    const size_t len = std::min<size_t>(static_cast<size_t>(blocks[b % blocks.size()]), n - pos);
    double peak = 0.0;
    for (size_t i = pos; i < pos + len; ++i) peak = std::max(peak, sat[i]);
    level = ZarquelChain::MeterStep(level, peak);
    m.meter.push_back(level);
    pos += len;
  }
  return m;
}

struct ChainCase {
  double tone, drive, output;
  std::vector<int> blocks;
};

TEST(ZarquelChain, MatchesAnIndependentModel)
{
  // Tone's sign picks the shelf; 0 runs neither. Block sizes include one past
  // anything the convolution pre-sizes.
  const ChainCase cases[] = {
      {0.0, 1.0, 1.0, {64}},      {0.1, 3.7, 1.5, {1, 17, 300}}, {-0.1, 3.7, 1.5, {513}},
      {2.5, 7.0, 0.5, {1024, 5}}, {-10.0, 1.0, 2.0, {10000}},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "tone " << c.tone << " drive " << c.drive << " blocks "
                                    << c.blocks[0]);
    auto z = NewEffectAt(48000);
    SetParam(*z, Zarquel::kTone, c.tone);
    SetParam(*z, Zarquel::kDrive, c.drive);
    SetParam(*z, Zarquel::kOutput, c.output);
    SetParam(*z, Zarquel::kLowpass, 9000);
    SetParam(*z, Zarquel::kHighpass, 120);
    const Signal inL = Noise(12000, 0.4, 11), inR = Noise(12000, 0.2, 12);
    Signal outL, outR;
    std::vector<double> meter;
    {
      // Meter after each block, read the way the editor would get it.
      size_t pos = 0;
      outL.assign(inL.size(), 0.0);
      outR.assign(inR.size(), 0.0);
      for (size_t b = 0; pos < inL.size(); ++b) {
        const int n = static_cast<int>(
            std::min<size_t>(static_cast<size_t>(c.blocks[b % c.blocks.size()]), inL.size() - pos));
        Signal bl(inL.begin() + static_cast<long>(pos), inL.begin() + static_cast<long>(pos) + n);
        Signal br(inR.begin() + static_cast<long>(pos), inR.begin() + static_cast<long>(pos) + n);
        double* ins[2] = {bl.data(), br.data()};
        double* outs[2] = {outL.data() + pos, outR.data() + pos};
        z->ProcessDoubleReplacing(ins, outs, n);
        meter.push_back(A::Meter(*z));
        pos += static_cast<size_t>(n);
      }
    }
    const Model m = RunModel(*z, inL, inR, c.blocks);
    double err = 0.0;
    for (size_t i = 0; i < inL.size(); ++i)
      err = std::max({err, std::fabs(outL[i] - m.outL[i]), std::fabs(outR[i] - m.outR[i])});
    EXPECT_LT(err, 1e-9);
    ASSERT_EQ(meter.size(), m.meter.size());
    for (size_t b = 0; b < meter.size(); ++b) ASSERT_NEAR(meter[b], m.meter[b], 1e-9) << "block " << b;
  }
}

// Output samples at Tone <= 0 pinned: the high shelf's design must not reach
// them. The tolerance leaves room only for the last bits of the saturation.
TEST(ZarquelChain, PinnedOutputAtToneAtOrBelowZero)
{
  const struct {
    double tone;
    double samples[4][2];  // frames 40, 500, 1500, 2999; left, right
  } cases[] = {
      {0.0,
       {{0x1.4e845490c16e8p-3, 0x1.b75f6d35e7424p-2},
        {0x1.2b8633445a1p-3, 0x1.da78b20e5aep-3},
        {0x1.eb36f34d4p-13, 0x1.2b49d8fb65922p-4},
        {0x1.1880b0d172b8p-2, -0x1.3e55f0e518ep-3}}},
      {-2.5,
       {{0x1.569ff96ebbbd8p-3, 0x1.b6d90eaf90908p-2},
        {0x1.29a9a412382p-3, 0x1.d998089e45cp-3},
        {0x1.1da5502ca6p-6, 0x1.03082de9a6ep-4},
        {0x1.0d73eee4e56p-2, -0x1.6a1e03607248p-3}}},
  };
  const size_t frames[] = {40, 500, 1500, 2999};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tone);
    auto z = NewEffectAt(48000);
    SetParam(*z, Zarquel::kTone, c.tone);
    SetParam(*z, Zarquel::kDrive, 2.0);
    SetParam(*z, Zarquel::kHighpass, 120);
    const Signal inL = Noise(3000, 0.4, 21), inR = Noise(3000, 0.3, 22);
    Signal outL, outR;
    RunDouble(*z, inL, inR, outL, outR, {64});
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(outL[frames[k]], c.samples[k][0], 1e-12) << frames[k];
      EXPECT_NEAR(outR[frames[k]], c.samples[k][1], 1e-12) << frames[k];
    }
  }
}

// The chain against the same chain computed sample by sample with the
// standard library's tanh and each filter's own process(), the convolution
// taken from a twin effect's engine. The vector tanh differs from the
// standard one in the last bit at times, and a high-pass far below the rate
// turns any such bit into a larger difference (its direct form II state holds
// the input amplified by about (rate / corner)^2). So the bound is 1e-12 of
// full scale, or, if that is more, twice what the same chain shows when its
// own tanh results move by one unit in the last place (the vector tanh stays
// within two).
TEST(ZarquelChain, DiffersFromTheScalarChainOnlyAsAnUlpOfTanhWould)
{
  const struct {
    double rate, tone, drive, output, highpass;
    std::vector<int> blocks;
  } cases[] = {
      {44100, 0.0, 1.0, 1.0, 120, {64}},
      {44100, 3.0, 2.5, 1.0, 120, {1, 17, 300}},
      {48000, -4.0, 7.0, 2.0, 120, {1024, 5}},
      {96000, 10.0, 1.0, 0.5, 120, {64}},
      {44100, 2.0, 4.0, 1.0, 20, {256}},
      {192000, -10.0, 3.0, 1.0, 120, {10000}},  // longer than the engine holds: convolved in place
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, tone " << c.tone << ", drive " << c.drive
                                    << ", blocks " << c.blocks[0]);
    auto z = NewEffectAt(c.rate);
    auto twin = NewEffectAt(c.rate);
    for (Zarquel* e : {z.get(), twin.get()}) {
      SetParam(*e, Zarquel::kTone, c.tone);
      SetParam(*e, Zarquel::kDrive, c.drive);
      SetParam(*e, Zarquel::kOutput, c.output);
      SetParam(*e, Zarquel::kLowpass, 9000);
      SetParam(*e, Zarquel::kHighpass, c.highpass);
    }
    KIT_ConvolutionEngine_Div& engine = A::Engine(*twin);

    // One scalar chain after the convolution; `nudge` moves every tanh result
    // one unit in the last place towards zero.
    struct Scalar {
      bool nudge;
      std::decay_t<decltype(A::LowPass(*twin))> lp;
      std::decay_t<decltype(A::HighPass(*twin))> hp;
      std::decay_t<decltype(A::HighShelf(*twin))> hs;
      std::decay_t<decltype(A::LowShelf(*twin))> ls;
      double level = 0.0;

      double Tanh(double x) const
      {
        const double t = std::tanh(x);
        return nudge ? std::nextafter(t, 0.0) : t;
      }
      void Run(const Signal& cl, const Signal& cr, Signal& l, Signal& r, double drive, double tone,
               double gain)
      {
        const size_t n = cl.size();
        l.resize(n);
        r.resize(n);
        double peak = 0.0;
        auto stages = [&](double x) {
          x = Tanh(drive * x);
          double t = 0.30000001 * x;
          x = (3.333333222222226 * t) / (0.25 * t * t + 1.0);
          x = Tanh(drive * x);
          t = 0.60000001 * x;
          return (1.6666666388888893 * t) / (0.25 * t * t + 1.0);
        };
        for (size_t i = 0; i < n; ++i) {
          const double sl = stages(cl[i]), sr = stages(cr[i]);
          peak = std::max(peak, std::fabs(sl + sr));
          l[i] = sl / (0.8 * drive);
          r[i] = sr / (0.8 * drive);
        }
        double* io[2] = {l.data(), r.data()};
        lp.process(static_cast<int>(n), io);
        hp.process(static_cast<int>(n), io);
        if (tone > 0) hs.process(static_cast<int>(n), io);
        if (tone < 0) ls.process(static_cast<int>(n), io);
        for (size_t i = 0; i < n; ++i) {
          l[i] *= gain;
          r[i] *= gain;
        }
        level = ZarquelChain::MeterStep(level, peak);
      }
    };
    Scalar exact{false, A::LowPass(*twin), A::HighPass(*twin), A::HighShelf(*twin), A::LowShelf(*twin)};
    Scalar nudged = exact;
    nudged.nudge = true;

    const Signal inL = Noise(20000, 0.8, 41), inR = Noise(20000, 0.5, 42);
    double worst = 0.0, ulpWorst = 0.0;
    size_t pos = 0;
    for (size_t b = 0; pos < inL.size(); ++b) {
      const size_t n = std::min<size_t>(static_cast<size_t>(c.blocks[b % c.blocks.size()]), inL.size() - pos);
      Signal bl(inL.begin() + static_cast<long>(pos), inL.begin() + static_cast<long>(pos + n));
      Signal br(inR.begin() + static_cast<long>(pos), inR.begin() + static_cast<long>(pos + n));
      Signal outL(n), outR(n);
      double* ins[2] = {bl.data(), br.data()};
      double* outs[2] = {outL.data(), outR.data()};
      z->ProcessDoubleReplacing(ins, outs, static_cast<int>(n));

      Signal gl(n), gr(n);
      for (size_t i = 0; i < n; ++i) {
        gl[i] = ZarquelChain::kInputGain * bl[i];
        gr[i] = ZarquelChain::kInputGain * br[i];
      }
      double* io[2] = {gl.data(), gr.data()};
      engine.Add(io, static_cast<int>(n), 2);
      ASSERT_EQ(engine.Avail(static_cast<int>(n)), static_cast<int>(n));
      const Signal cl(engine.Get()[0], engine.Get()[0] + n), cr(engine.Get()[1], engine.Get()[1] + n);
      engine.Advance(static_cast<int>(n));
      Signal el, er, nl, nr;
      exact.Run(cl, cr, el, er, c.drive, c.tone, c.output);
      nudged.Run(cl, cr, nl, nr, c.drive, c.tone, c.output);
      for (size_t i = 0; i < n; ++i) {
        worst = std::max({worst, std::fabs(outL[i] - el[i]), std::fabs(outR[i] - er[i])});
        ulpWorst = std::max({ulpWorst, std::fabs(nl[i] - el[i]), std::fabs(nr[i] - er[i])});
      }
      ASSERT_NEAR(A::Meter(*z), exact.level, 1e-15) << "block " << b;
      pos += n;
    }
    EXPECT_LE(worst, std::max(1e-12, 2.0 * ulpWorst))
        << "an ulp of tanh alone moves the output by " << ulpWorst;
  }
}

TEST(ZarquelChain, EmptyBlockStillMovesTheMeter)
{
  auto z = NewEffectAt(44100);
  A::Meter(*z) = 1.0;
  double* none[2] = {nullptr, nullptr};
  z->ProcessDoubleReplacing(none, none, 0);
  EXPECT_DOUBLE_EQ(A::Meter(*z), 0.95);
}

TEST(ZarquelChain, LoudInPhaseInputStaysFiniteAndTheMeterIsNotClamped)
{
  auto z = NewEffectAt(44100);
  Signal in(4096);
  for (size_t i = 0; i < in.size(); ++i) in[i] = (i / 50) % 2 ? 1e30 : -1e30;
  Signal outL, outR;
  RunDouble(*z, in, in, outL, outR, {256});
  for (size_t i = 0; i < in.size(); ++i) ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i])) << i;
  EXPECT_GT(A::Meter(*z), 1.0);
  EXPECT_LT(A::Meter(*z), 1.84);
}

// ---------------------------------------------------------------- bad input

TEST(ZarquelInput, NonFiniteSamplesEnterAsSilence)
{
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (float b : bad) {
    SCOPED_TRACE(b);
    auto hit = NewEffectAt(44100);
    auto clean = NewEffectAt(44100);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    for (int block = 0; block < 4; ++block) {
      std::vector<float> inL(256), inR(256), hitL, hitR, cleanL, cleanR;
      for (size_t i = 0; i < 256; ++i) {
        inL[i] = dist(rng);
        inR[i] = dist(rng);
      }
      std::vector<float> badL = inL, badR = inR;
      if (block == 1) {
        badL[17] = b;
        inL[17] = 0.0f;
        badR[255] = b;
        inR[255] = 0.0f;
      }
      RunFloat(*hit, badL, badR, hitL, hitR);
      RunFloat(*clean, inL, inR, cleanL, cleanR);
      EXPECT_EQ(hitL, cleanL) << "block " << block;
      EXPECT_EQ(hitR, cleanR) << "block " << block;
    }
    EXPECT_EQ(A::Meter(*hit), A::Meter(*clean));
  }
}

// ---------------------------------------------------------------- through the host binding

TEST(ZarquelBinding, BypassedBlocksLeaveTheChainUntouched)
{
  auto a = NewEffectAt(48000);
  auto b = NewEffectAt(48000);
  std::vector<float> x(3000), y(700), zz(3000);  // 3000 frames: longer than the block size
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
  for (float& v : x) v = dist(rng);
  for (float& v : y) v = dist(rng);
  for (float& v : zz) v = dist(rng);

  std::vector<float> aL, aR, bL, bR;
  RunFloat(*a, x, x, aL, aR);
  RunFloat(*b, x, x, bL, bR);
  EXPECT_NE(aL, x);

  RunFloat(*a, y, y, aL, aR, true);  // bypassed: the input as it is
  EXPECT_EQ(aL, y);
  EXPECT_EQ(aR, y);

  RunFloat(*a, zz, zz, aL, aR);
  RunFloat(*b, zz, zz, bL, bR);
  EXPECT_EQ(aL, bL);
  EXPECT_EQ(aR, bR);
}

TEST(ZarquelBinding, HostBlockLongerThanTheBlockSizeMatchesShortBlocks)
{
  auto a = NewEffectAt(96000);
  auto b = NewEffectAt(96000);
  std::vector<float> in(5000);
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
  for (float& v : in) v = dist(rng);
  std::vector<float> aL, aR;
  RunFloat(*a, in, in, aL, aR);  // split into blocks of 1024 by the frame
  std::vector<float> bL, bR;
  for (size_t pos = 0; pos < in.size(); pos += 1000) {
    std::vector<float> part(in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos) + 1000),
        l, r;
    RunFloat(*b, part, part, l, r);
    bL.insert(bL.end(), l.begin(), l.end());
  }
  ASSERT_EQ(aL.size(), bL.size());
  for (size_t i = 0; i < aL.size(); ++i) ASSERT_NEAR(aL[i], bL[i], 1e-6) << i;
}

TEST(ZarquelBinding, MonoRunsTheSecondChannelOnSilence)
{
  auto mono = NewEffectAt(44100);
  auto stereo = NewEffectAt(44100);
  mono->SetIO(1, 1);
  std::vector<float> in(512), silence(512, 0.0f), monoOut(512, 0.0f), l, r;
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
  for (float& v : in) v = dist(rng);
  float* ins[1] = {in.data()};
  float* outs[1] = {monoOut.data()};
  mono->ProcessAudio(ins, outs, 512);
  RunFloat(*stereo, in, silence, l, r);
  EXPECT_EQ(monoOut, l);
  EXPECT_EQ(A::Meter(*mono), A::Meter(*stereo));
}

}  // namespace
