// The process object: host controls made in EffectInit, the way a host
// control change reaches a parameter, block size, transport, audio with the
// master bypass, side chain, view size and destruction order.
#include "EditorInterface.h"
#include "RtasTestPlug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

TEST(EffectInit, ControlsInOrderWithTheLibrarysClasses)
{
  ScopedHost host;
  // A Mixed plug with one input, one output and a sample rate of 48000. There are four controls:
  // the bypass plus three parameters.
  TestProcess p(RtasTestPlug::Mixed(), 1, 1, 48000);
  p.Initialize();
  ASSERT_EQ(p.GetNumControls(), 4);

  auto* bypass = dynamic_cast<CPluginControl_OnOff*>(p.GetControl(ZqMasterBypassControl));
  ASSERT_NE(bypass, nullptr);
  EXPECT_EQ(bypass->GetID(), FourCC("bypa"));
  EXPECT_STREQ(bypass->GetNames(), "Master Bypass\nMastrByp\nMByp\nByp");
  // INT32_MIN is the bypass's off position.
  EXPECT_EQ(bypass->GetDefaultValue(), INT32_MIN);
  EXPECT_TRUE(bypass->IsAutomatable());
  EXPECT_EQ(p.GetMasterBypassControlIndex(), ZqMasterBypassControl);

  auto* gain = dynamic_cast<CPluginControl_Linear*>(p.GetControl(ZqControlOfParam(0)));
  ASSERT_NE(gain, nullptr);
  EXPECT_EQ(gain->GetID(), FourCC(" ld "));
  EXPECT_STREQ(gain->GetNames(), "Gain");
  EXPECT_EQ(gain->GetMin(), 0.0);
  EXPECT_EQ(gain->GetMax(), 2.0);
  EXPECT_EQ(gain->GetStep(), 0.01);
  // 201 = (2 - 0) / 0.01 + 1 steps.
  EXPECT_EQ(gain->GetNumSteps(), 201);
  EXPECT_EQ(gain->GetDefaultValue(), 0);  // 1.0, the middle of 0..2

  auto* steps = dynamic_cast<CPluginControl_Discrete*>(p.GetControl(ZqControlOfParam(1)));
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(steps->GetKind(), kFicControlDiscrete);
  EXPECT_EQ(steps->GetID(), FourCC(" ld!"));
  EXPECT_EQ(steps->GetMax(), 7);
  EXPECT_EQ(steps->GetDefaultValue(), steps->ConvertDiscreteToControl(3));

  auto* mode = dynamic_cast<CPluginControl_List*>(p.GetControl(ZqControlOfParam(2)));
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->GetID(), FourCC(" ld\""));
  EXPECT_EQ(mode->GetMax(), 2);
  char text[16];
  // INT32_MAX is the top of the list control and picks the last of the three texts.
  mode->GetValueString(INT32_MAX, text, sizeof text);
  EXPECT_STREQ(text, "Lead");

  // Channels of the type, the rate, then Reset.
  RtasTestPlug* plug = p.Plug();
  EXPECT_TRUE(plug->IsInChannelConnected(0));
  EXPECT_FALSE(plug->IsInChannelConnected(1));
  EXPECT_FALSE(plug->IsOutChannelConnected(1));
  // Initialize calls Reset exactly once, at the rate the process was given.
  EXPECT_EQ(plug->mResets, 1);
  EXPECT_EQ(plug->mRateAtReset, 48000.0);
  EXPECT_NE(p.GetRootView(), nullptr);
}

TEST(EffectInit, NoParametersGiveOnlyTheBypass)
{
  ScopedHost host;
  TestProcess p(RtasTestPlug::Doubles(0), 2, 2, 96000);
  p.Initialize();
  // With no parameters only the bypass control exists. Two inputs connect channel 1 as well.
  EXPECT_EQ(p.GetNumControls(), 1);
  EXPECT_EQ(p.Plug()->mResets, 1);
  EXPECT_EQ(p.Plug()->mRateAtReset, 96000.0);
  EXPECT_TRUE(p.Plug()->IsInChannelConnected(1));
}

TEST(EffectInitDeathTest, ListParameterWithoutTextsIsAConfigurationError)
{
  ScopedHost host;
  // A list parameter with no display texts aborts inside Initialize. The regex escapes the
  // parentheses.
  EXPECT_DEATH(
      {
        RtasTestPlug* plug = RtasTestPlug::Doubles(1);
        plug->GetParamAtIdx(0)->SetKind(ParamKindList);
        TestProcess p(plug);
        p.Initialize();
      },
      "framework/rtas/IFxProcess:91: failed assertion `displayTexts.size\\(\\)'");
}

TEST(HostControlChange, ReachesOnlyParameterControls)
{
  ScopedHost host;
  TestProcess p(RtasTestPlug::Doubles(2));
  p.Initialize();
  RtasTestPlug* plug = p.Plug();
  plug->mParamChanges.clear();

  p.UpdateControlValue(ZqMasterBypassControl, INT32_MAX);  // the library's flag only
  EXPECT_TRUE(plug->mParamChanges.empty());
  EXPECT_TRUE(p.IsBypassed());
  p.UpdateControlValueInAlgorithm(0);
  // Index 0 and one past the second parameter are no parameter controls.
  p.UpdateControlValueInAlgorithm(ZqControlOfParam(2));  // past the last parameter
  EXPECT_TRUE(plug->mParamChanges.empty());

  p.UpdateControlValue(ZqControlOfParam(1), INT32_MAX);
  EXPECT_EQ(plug->mParamChanges, std::vector<int>{1});
  // The double parameters span 0..10, so INT32_MAX gives 10.
  EXPECT_EQ(plug->GetParamAtIdx(1)->GetValue(), 10.0);
  p.UpdateControlValue(ZqControlOfParam(0), INT32_MIN);
  EXPECT_EQ(plug->GetParamAtIdx(0)->GetValue(), 0.0);
  // Three changes are counted: the bypass and two parameter updates. The bypass counts even though
  // it reaches no parameter.
  EXPECT_EQ(p.GetNumChanges(), 3);
}

TEST(HostControlChange, EditorChangeRunsTwiceThroughTheDirectRoute)
{
  ScopedHost host;
  TestProcess p(RtasTestPlug::Doubles(1));
  p.Initialize();
  RtasTestPlug* plug = p.Plug();
  plug->mParamChanges.clear();
  plug->SetParameterFromGUI(0, 0.25);
  // Once from the host's echo (SetParameter), once from the editor path itself.
  EXPECT_EQ(plug->mParamChanges, (std::vector<int>{0, 0}));
  // A normalized 0.25 over 0..10 is 2.5, and the control holds that value converted.
  EXPECT_EQ(p.GetControl(ZqControlOfParam(0))->GetValue(), DoubleToLongControl(2.5, 0.0, 10.0));
}

TEST(HostControlChange, WithTokenServiceTheEditorChangeWaitsForTheHost)
{
  // The third argument enables the token service, so the control change goes to the host as queued
  // tokens instead of an immediate echo.
  ScopedHost host(0, 0, true);
  TestProcess p(RtasTestPlug::Doubles(1));
  p.Initialize();
  RtasTestPlug* plug = p.Plug();
  plug->mParamChanges.clear();
  plug->BeginInformHostOfParamChange(0);
  plug->SetParameterFromGUI(0, 0.5);
  plug->EndInformHostOfParamChange(0);
  EXPECT_EQ(plug->mParamChanges, std::vector<int>{0});  // the editor's own call only
  std::vector<uint32_t> words;
  for (const SFicToken& t : ScopedHost::Tokens()) words.push_back(t.fWhat);
  EXPECT_EQ(words, (std::vector<uint32_t>{FourCC("TUCH"), FourCC("CAVL"), FourCC("RLSE")}));
  // The set-value token carries the control value in fArg2.
  const int32_t sent = ScopedHost::Tokens()[1].fArg2;
  EXPECT_EQ(p.GetControl(ZqControlOfParam(0))->GetValue(), sent);  // the control holds it at once

  p.UpdateControlValue(ZqControlOfParam(0), sent);  // the host delivers it
  // The host's delivery adds the second change, completing the pair seen on the direct route.
  EXPECT_EQ(plug->mParamChanges, (std::vector<int>{0, 0}));
}

TEST(BlockSize, HostQuantumOr32)
{
  {
    ScopedHost host;
    TestProcess p(RtasTestPlug::Doubles(1));
    // The host gives no quantum here, so both the process and the plug use 32, already before
    // Initialize.
    EXPECT_EQ(p.GetBlockSize(), 32);
    EXPECT_EQ(p.Plug()->GetBlockSize(), 32);
  }
  {
    ScopedHost host(1024);
    TestProcess p(RtasTestPlug::Doubles(1));
    EXPECT_EQ(p.GetBlockSize(), 1024);
    EXPECT_EQ(p.Plug()->GetBlockSize(), 1024);
  }
}

TEST(Queries, AutomatableDelayAndHostVersion)
{
  ScopedHost host(0, 0x0801);
  TestProcess p(RtasTestPlug::Doubles(5));
  p.Initialize();
  short a = 7;
  // Controls 1..6 are the bypass and the five parameters, all automatable. Indices 0 and 7 report
  // 0.
  for (int32_t i = 1; i <= 6; ++i) {
    EXPECT_EQ(p.IsControlAutomatable(i, &a), ZqNoErr);
    EXPECT_EQ(a, 1) << i;
  }
  p.IsControlAutomatable(0, &a);
  EXPECT_EQ(a, 0);
  p.IsControlAutomatable(7, &a);
  EXPECT_EQ(a, 0);
  int32_t delay = -1;
  EXPECT_EQ(p.GetDelaySamplesLong(&delay), ZqNoErr);
  EXPECT_EQ(delay, 0);
  // The host version comes out as (80 << 12) | 16, which is 0x50010.
  EXPECT_EQ(p.GetHostVersion(), (80 << 12) | 16);
}

class FakeTransport : public IFxTransportClient {
public:
  bool mRunning = false;
  double GetTempo() override { return 120.0; }
  void GetMeter(int* n, int* d) override
  {
    *n = 7;
    *d = 8;
  }
  unsigned char IsTransportRunning() override { return mRunning ? 1 : 0; }
  int64_t GetStoppedSampleLocation() override { return 1000; }
  // The current location exceeds 32 bits: 2^32 + 5.
  int64_t GetCurrentSampleLocation() override { return (int64_t{1} << 32) + 5; }
  // The stopped location 1000 gives twice the ticks of any other, so the tests can tell which
  // location GetTime used.
  int64_t GetTickPosition(int64_t location) override { return location == 1000 ? 2 * 960000 : 960000; }
};

TEST(Transport, WithoutAClientNothingIsWritten)
{
  ScopedHost host;
  TestProcess p(RtasTestPlug::Doubles(1));
  // Without a transport client, the sample position and tempo come back as 0.
  EXPECT_EQ(p.GetSamplePos(), 0);
  EXPECT_EQ(p.GetTempo(), 0.0);
  ITimeInfo info;
  info.mTempo = 99.0;
  info.mPpqPos = 3.5;
  info.mTimeSigNum = 5;
  // GetTime writes nothing, so the preset fields survive.
  p.Plug()->GetTime(&info);
  EXPECT_EQ(info.mTempo, 99.0);
  EXPECT_EQ(info.mPpqPos, 3.5);
  EXPECT_EQ(info.mTimeSigNum, 5);
}

TEST(Transport, WithAClientTheQueriesAskIt)
{
  ScopedHost host;
  FakeTransport client;
  TestProcess p(RtasTestPlug::Doubles(1));
  p.SetTransportClient(&client);
  EXPECT_EQ(p.GetSamplePos(), 5);  // low 32 bits
  ITimeInfo info;
  info.mLastBarPpq = 9.0;
  info.mLoopEnabled = true;
  p.Plug()->GetTime(&info);
  EXPECT_EQ(info.mTempo, 120.0);
  // The full 64-bit location is 2^32 + 5 = 4294967301.
  EXPECT_EQ(info.mSamplePos, 4294967301.0);
  EXPECT_EQ(info.mPpqPos, 2.0);  // stopped: the stopped location's ticks
  EXPECT_EQ(info.mTimeSigNum, 7);
  EXPECT_EQ(info.mTimeSigDen, 8);
  // The preset bar position and loop flag are overwritten with 0 and false.
  EXPECT_EQ(info.mLastBarPpq, 0.0);
  EXPECT_FALSE(info.mLoopEnabled);
  client.mRunning = true;
  p.Plug()->GetTime(&info);
  // While running, the current location's 960000 ticks give 1.0.
  EXPECT_EQ(info.mPpqPos, 1.0);
  EXPECT_TRUE(info.mTransportRunning);
  p.SetTransportClient(nullptr);
}

TEST(RenderAudio, MasterBypassPassesInputThroughUnchanged)
{
  ScopedHost host;
  TestProcess p(RtasTestPlug::Doubles(1), 2, 2);
  p.Initialize();
  std::vector<float> l(32), r(32), ol(32), orr(32);
  for (int i = 0; i < 32; ++i) {
    l[static_cast<size_t>(i)] = 0.01f * static_cast<float>(i) - 0.1f;
    r[static_cast<size_t>(i)] = std::sin(0.3f * static_cast<float>(i));
  }
  const float* in[] = {l.data(), r.data()};
  float* out[] = {ol.data(), orr.data()};
  ASSERT_EQ(p.RenderBlock(in, out, 32), ZqNoErr);
  // Outside bypass the plug doubles its input.
  EXPECT_EQ(ol[5], 2.0f * l[5]);
  p.UpdateControlValue(ZqMasterBypassControl, INT32_MAX);
  ASSERT_EQ(p.RenderBlock(in, out, 32), ZqNoErr);
  // With the master bypass on, the output is a copy of the input.
  EXPECT_EQ(ol, l);
  EXPECT_EQ(orr, r);
  p.UpdateControlValue(ZqMasterBypassControl, INT32_MIN);
  ASSERT_EQ(p.RenderBlock(in, out, 32), ZqNoErr);
  EXPECT_EQ(orr[7], 2.0f * r[7]);
}

TEST(SideChain, ConnectTellsLibraryAndPlug)
{
  ScopedHost host;
  TestProcess p(RtasTestPlug::Doubles(1), 1, 1);
  p.Initialize();
  p.ConnectSidechain();
  // Connect and disconnect update both the library's flag and the plug's own state.
  EXPECT_TRUE(p.IsSidechainConnected());
  EXPECT_TRUE(p.Plug()->IsSideChainConnected());
  p.DisconnectSidechain();
  EXPECT_FALSE(p.IsSidechainConnected());
  EXPECT_FALSE(p.Plug()->IsSideChainConnected());
}

TEST(Views, ResizeToken)
{
  ScopedHost host(0, 0, true);
  TestProcess p(RtasTestPlug::Doubles(1));
  // Through the token service, a resize counts once on the plug and queues exactly one view token
  // addressed to the process.
  p.ResizeGraphics(100, 100);
  EXPECT_EQ(p.Plug()->mResizes, 1);
  ASSERT_EQ(ScopedHost::Tokens().size(), 1u);
  const SFicToken& t = ScopedHost::Tokens()[0];
  EXPECT_EQ(t.fSelector, FourCC("SETV"));
  EXPECT_EQ(t.fWhat, FourCC("WNRS"));
  EXPECT_EQ(t.fSystem, FourCC("DGDN"));
  EXPECT_EQ(t.fClass, FourCC("Proc"));
  EXPECT_EQ(t.fTarget, p.GetTokenTarget());
  EXPECT_EQ(t.fTarget2, p.GetTokenTarget());
  EXPECT_EQ(t.fLength, 38);
}

class LoggingEditor : public EditorInterface {
public:
  explicit LoggingEditor(std::vector<std::string>* log) : mLog(log) {}
  // The destructor logs "editor", so the test can check the teardown order.
  ~LoggingEditor() override { mLog->push_back("editor"); }
  long Open(void*, short, short) override { return 1; }
  long Close() override { return 1; }
  void Draw(long, long, long, long) override {}
  void GetRect(short*, short*, short*, short*) override {}
  void SetControlHighlight(long, short, short) override {}
  void GetControlIndexFromPoint(long, long, long* i) override { *i = 0; }

private:
  std::vector<std::string>* mLog;
};

TEST(Destruction, EditorBeforeEffect)
{
  ScopedHost host;
  std::vector<std::string> log;
  auto p = std::make_unique<TestProcess>(RtasTestPlug::Doubles(1));
  p->Plug()->mDestructionLog = &log;
  p->SetEditor(new LoggingEditor(&log));
  // Destroying the process deletes the editor before the plug. The plug logs "plug" through
  // mDestructionLog.
  p.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"editor", "plug"}));
}

}  // namespace
