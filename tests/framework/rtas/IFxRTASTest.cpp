// The host-binding base class against a minimal process: control values to
// parameters and back, touch and release, side chain, block size, host
// identity, transport forwarding, processed and bypassed blocks.
#include "RTASTestRig.h"

#include "FxLog.h"
#include "IControl.h"
#include "IGraphicsHeadless.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace {

// The TestPlug is handed to a process with a host block of 256. Created then links the plug back
// to the process, which needs the process to exist first.
class RTASFixture : public ::testing::Test {
protected:
  RTASFixture() : plug(new TestPlug()), process(plug, 256) { plug->Created(&process); }
  TestPlug* plug;  // owned by the process
  TestProcess process;
};

// ---------------------------------------------------------------- host control to parameter

struct ExtremeCase {
  // The parameter index, the host control value written, and the parameter value expected after
  // SetParameter.
  int param;
  int32_t value;
  double expected;
};

TEST_F(RTASFixture, ControlExtremesGiveTheParameterRangeEnds)
{
  // P0 spans -10..10 and P2 spans 20..1000. P1 is discrete over 0..7. Control 0 sits at
  // 2^31/(2^32-1) = 0.5000000001164153 of the range, so P0 gets 2.3e-9 and P1 gets 3.5000000008,
  // which rounds to 4.
  const ExtremeCase cases[] = {
      {0, INT32_MIN, -10.0},
      {0, INT32_MAX, 10.0},
      {0, 0, -10.0 + 0.5000000001164153 * 20.0},
      {2, INT32_MIN, 20.0},
      {2, INT32_MAX, 1000.0},
      {1, INT32_MIN, 0.0},
      {1, INT32_MAX, 7.0},
      {1, 0, 4.0},  // discrete: rounded to the nearest integer
  };
  for (const ExtremeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "parameter " << c.param << " value " << c.value);
    // The control is written directly, so SetParameter's only input is the control's stored value.
    process.GetControl(ZqControlOfParam(c.param))->SetValue(c.value);
    // The record is cleared so that each case sees only its own change notification.
    plug->changes.clear();
    plug->SetParameter(ZqControlOfParam(c.param));
    EXPECT_DOUBLE_EQ(plug->GetParamAtIdx(c.param)->GetValue(), c.expected);
    EXPECT_EQ(plug->changes, std::vector<int>{c.param});
    // The plug's change handler must run while the plug lock is held.
    EXPECT_TRUE(plug->lockHeldInChange);
  }
}

TEST_F(RTASFixture, ControlIsReadBeforeThePlugLockIsTaken)
{
  // The tone control records whether it was read under the plug lock. The read must happen before
  // the lock is taken.
  process.tone->SetValue(INT32_MAX);
  plug->SetParameter(ZqControlOfParam(0));
  EXPECT_FALSE(process.tone->readUnderLock);
  EXPECT_DOUBLE_EQ(plug->GetParamAtIdx(0)->GetValue(), 10.0);
}

TEST_F(RTASFixture, BypassAndUnknownControlsChangeNoParameter)
{
  // Every control is set to its maximum, so any update that reached a parameter would show in the
  // values below.
  for (int c = 1; c <= process.GetNumControls(); ++c) process.GetControl(c)->SetValue(INT32_MAX);
  // This covers the bypass, indices 0 and -1, one past the three parameters, and a far index. None
  // of them may touch a parameter.
  for (int c : {int{ZqMasterBypassControl}, 0, -1, ZqControlOfParam(3), 1000}) {
    SCOPED_TRACE(c);
    plug->SetParameter(c);
  }
  EXPECT_TRUE(plug->changes.empty());
  // The parameters keep their starting values of 0, 0 and 20.
  EXPECT_DOUBLE_EQ(plug->GetParamAtIdx(0)->GetValue(), 0.0);
  EXPECT_DOUBLE_EQ(plug->GetParamAtIdx(1)->GetValue(), 0.0);
  EXPECT_DOUBLE_EQ(plug->GetParamAtIdx(2)->GetValue(), 20.0);
}

// A bare control bound to one parameter: only its value matters here.
class ValueControl : public IControl {
public:
  ValueControl(IFxBase* plug, int paramIdx) : IControl(plug, IRECT(0, 0, 10, 10), paramIdx) {}
  bool Draw(IGraphics*) override { return true; }
};

TEST_F(RTASFixture, HostChangeReachesTheEditorAsTheParametersNormalizedValue)
{
  // The controls are attached to the headless editor before AttachGraphics hands the editor to the
  // plug-in.
  auto* editor = new IGraphicsHeadless(plug, 40, 40);
  const int toneIdx = editor->AttachControl(new ValueControl(plug, 0));
  const int cornerIdx = editor->AttachControl(new ValueControl(plug, 2));
  plug->AttachGraphics(editor);  // the plug-in owns the editor from here

  process.tone->SetValue(INT32_MAX);
  plug->SetParameter(ZqControlOfParam(0));
  process.corner->SetValue(0);
  plug->SetParameter(ZqControlOfParam(2));

  EXPECT_DOUBLE_EQ(editor->GetControl(toneIdx)->GetValue(), 1.0);
  const double corner = plug->GetParamAtIdx(2)->GetValue();
  // The editor gets the linear normalized value, (corner - 20) / 980 over the 20..1000 range.
  EXPECT_DOUBLE_EQ(editor->GetControl(cornerIdx)->GetValue(), (corner - 20.0) / (1000.0 - 20.0));
  EXPECT_GT(corner, 500.0);  // the control's midpoint, not its first value
}

TEST(RTASClamp, HostValueOutsideTheParametersRangeIsStoredClamped)
{
  auto* plug = new TestPlug();
  // The last two arguments give the host control a range of -20..20, against the parameter's
  // -10..10.
  TestProcess process(plug, 64, -20.0, 20.0);  // the host control spans twice the parameter's range
  plug->Created(&process);
  const struct {
    int32_t value;
    double expected;
  } cases[] = {{INT32_MIN, -10.0}, {INT32_MAX, 10.0}, {0, 0.0000000046566128730773926}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    process.tone->SetValue(c.value);
    plug->SetParameter(ZqControlOfParam(0));
    EXPECT_NEAR(plug->GetParamAtIdx(0)->GetValue(), c.expected, 1e-12);
  }
}

// ---------------------------------------------------------------- parameter to host control

TEST_F(RTASFixture, InformSendsTheCurrentValueWhateverTheArgument)
{
  plug->GetParamAtIdx(0)->SetValue(2.5);
  plug->GetParamAtIdx(1)->SetValue(3.9);  // an integer parameter's value is truncated
  plug->GetParamAtIdx(2)->SetValue(1000.0);
  // The value argument is ignored. Each call sends the parameter's current value converted for its
  // control.
  for (double x : {0.0, 1.0, 0.37}) {
    process.calls.clear();
    plug->InformHostOfParamChange(0, x);
    plug->InformHostOfParamChange(1, x);
    plug->InformHostOfParamChange(2, x);
    const std::vector<Call> expected = {
        {"set", ZqControlOfParam(0), process.tone->ConvertContinuousToControl(2.5)},
        {"set", ZqControlOfParam(1), process.mode->ConvertDiscreteToControl(3)},
        {"set", ZqControlOfParam(2), INT32_MAX},
    };
    EXPECT_EQ(process.calls, expected);
  }
  // The control itself holds the value that was sent.
  EXPECT_EQ(process.tone->GetValue(), process.tone->ConvertContinuousToControl(2.5));
}

TEST_F(RTASFixture, GesturesTouchAndReleaseTheParametersControl)
{
  plug->BeginInformHostOfParamChange(1);
  plug->EndInformHostOfParamChange(1);
  // Indices 3, -1 and 7 name no parameter and produce no calls, so only P1's touch and release
  // appear.
  plug->BeginInformHostOfParamChange(3);  // no such parameter
  plug->EndInformHostOfParamChange(-1);
  plug->InformHostOfParamChange(7, 0.5);
  const std::vector<Call> expected = {{"touch", ZqControlOfParam(1), 0}, {"release", ZqControlOfParam(1), 0}};
  EXPECT_EQ(process.calls, expected);
}

TEST_F(RTASFixture, ProgramChangeSendsEveryParameterInOrder)
{
  plug->InformHostOfProgramChange();
  const int c0 = ZqControlOfParam(0), c1 = ZqControlOfParam(1), c2 = ZqControlOfParam(2);
  // Each parameter gets a touch, a set and a release. The starting values 0, 0 and 20 convert to 0
  // at the middle of -10..10, and to INT32_MIN at the minimum for the other two.
  const std::vector<Call> expected = {
      {"touch", c0, 0}, {"set", c0, 0},         {"release", c0, 0},
      {"touch", c1, 0}, {"set", c1, INT32_MIN}, {"release", c1, 0},
      {"touch", c2, 0}, {"set", c2, INT32_MIN}, {"release", c2, 0},
  };
  EXPECT_EQ(process.calls, expected);
}

TEST(RTASWithoutProcess, InformOperationsDoNothingBeforeCreated)
{
  // The plug was never Created, so it has no process. Every host call is a no-op, the sample
  // position is 0, and the block size stays at the default of 1024.
  TestPlug plug;
  plug.BeginInformHostOfParamChange(0);
  plug.InformHostOfParamChange(0, 0.5);
  plug.EndInformHostOfParamChange(0);
  plug.InformHostOfProgramChange();
  plug.SetParameter(ZqControlOfParam(0));
  EXPECT_TRUE(plug.changes.empty());
  EXPECT_EQ(plug.GetSamplePos(), 0);
  EXPECT_EQ(plug.GetBlockSize(), 1024);
}

// ---------------------------------------------------------------- life cycle and host

TEST(RTASCreated, AdoptsTheHostBlockSizePrunesPresetsAndIdentifies)
{
  // The constructor takes the channel string, a latency of 0 and three presets.
  auto* plug = new TestPlug("1-1 2-2", 0, 3);
  EXPECT_EQ(plug->GetBlockSize(), 1024);
  EXPECT_EQ(plug->GetNPresets(), 3);
  TestProcess process(plug, 32);
  plug->Created(&process);
  // Created adopts the host's block of 32, drops the presets, and identifies the host exactly
  // once.
  EXPECT_EQ(plug->GetBlockSize(), 32);
  EXPECT_EQ(plug->GetNPresets(), 0);
  EXPECT_EQ(plug->hostIdentified, 1);
  EXPECT_EQ(plug->GetProcess(), &process);
}

TEST_F(RTASFixture, GetHostAsksTheProcessOnlyOnce)
{
  const int host = plug->GetHost();
  EXPECT_EQ(host, LookUpHost("ProTools"));
  EXPECT_NE(host, -1);
  // The second call reuses the cached host, so the process is asked for the version only once.
  EXPECT_EQ(plug->GetHost(), host);
  EXPECT_EQ(process.hostVersionAsked, 1);
  EXPECT_EQ(plug->GetHostVersion(), 0x50010);
}

TEST_F(RTASFixture, TransportQueriesAreForwarded)
{
  // The rig's process returns these fixed transport values. The plug forwards each query without
  // changing the value.
  EXPECT_EQ(plug->GetSamplePos(), 4411);
  EXPECT_DOUBLE_EQ(plug->GetTempo(), 123.5);
  int num = 0, den = 0;
  plug->GetTimeSig(&num, &den);
  EXPECT_EQ(num, 7);
  EXPECT_EQ(den, 8);

  ITimeInfo info;
  // GetTime copies every field from the process's transport answers.
  plug->GetTime(&info);
  EXPECT_EQ(info.mSamplePos, 1.0);
  EXPECT_EQ(info.mTempo, 2.0);
  EXPECT_EQ(info.mPpqPos, 3.0);
  EXPECT_EQ(info.mLastBarPpq, 4.0);
  EXPECT_EQ(info.mTimeSigNum, 5);
  EXPECT_EQ(info.mTimeSigDen, 6);
  EXPECT_EQ(info.mCycleStartPpq, 7.0);
  EXPECT_EQ(info.mCycleEndPpq, 8.0);
  EXPECT_TRUE(info.mTransportRunning);
  EXPECT_FALSE(info.mLoopEnabled);

  plug->DirtyPTCompareState();
  // DirtyPTCompareState reaches the process as a single "dirty" call.
  ASSERT_EQ(process.calls.size(), 1u);
  EXPECT_EQ(process.calls[0].what, "dirty");
  // SendMidiMsg returns false even for a null message.
  EXPECT_FALSE(plug->SendMidiMsg(nullptr));
}

// ---------------------------------------------------------------- channels and side chain

TEST(RTASSideChain, ConnectedSideChainCountsOneMoreInput)
{
  auto* plug = new TestPlug("2-2 3-2");  // three input channel objects
  TestProcess process(plug, 64);
  plug->Created(&process);

  // Without the side chain, two main inputs connect channels 0 and 1, but not channel 2.
  plug->SetIO(2, 2);
  EXPECT_TRUE(plug->IsInChannelConnected(1));
  EXPECT_FALSE(plug->IsInChannelConnected(2));

  // A connected side chain adds one input after the main ones. SetIO must run again for the change
  // to show.
  plug->SetSideChainConnected(true);
  plug->SetIO(2, 2);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(plug->IsInChannelConnected(k)) << k;

  // With one main input and the side chain, channels 0 and 1 are connected.
  plug->SetIO(1, 1);
  EXPECT_TRUE(plug->IsInChannelConnected(1));
  EXPECT_FALSE(plug->IsInChannelConnected(2));
  EXPECT_TRUE(plug->IsOutChannelConnected(0));
  EXPECT_FALSE(plug->IsOutChannelConnected(1));

  plug->SetSideChainConnected(false);
  plug->SetIO(2, 2);
  EXPECT_FALSE(plug->IsInChannelConnected(2));
}

TEST_F(RTASFixture, SideChainChangeZeroesScratchOnlyWhenTheStateChanges)
{
  // The rig's block doubles its input, so 0.25 in gives 0.5 in the output scratch.
  std::vector<float> in(16, 0.25f), out(16);
  float* ins[2] = {in.data(), in.data()};
  float* outs[2] = {out.data(), out.data()};
  auto runBlock = [&] { plug->ProcessAudio(ins, outs, 16); };

  runBlock();
  ASSERT_EQ(plug->OutScratch(0, 3), 0.5);
  plug->SetSideChainConnected(true);
  // The state change clears both the input and the output scratch.
  EXPECT_EQ(plug->OutScratch(0, 3), 0.0);
  EXPECT_EQ(plug->InScratch(1, 3), 0.0);

  runBlock();
  // Setting the state it already has leaves the scratch from the last block intact.
  plug->SetSideChainConnected(true);  // no change: nothing zeroed
  EXPECT_EQ(plug->OutScratch(0, 3), 0.5);

  plug->SetSideChainConnected(false);
  EXPECT_EQ(plug->OutScratch(0, 3), 0.0);
}

TEST_F(RTASFixture, SideChainChangeWaitsForTheBlockInProgress)
{
  std::atomic<bool> done{false};
  // The test holds the plug lock on this thread so the host thread's side-chain change must wait
  // for it.
  plug->Lock().Enter();  // as a block on the audio thread would hold it
  std::thread host([&] {
    plug->SetSideChainConnected(true);
    done = true;
  });
  // After 50 ms the change still has not finished, which shows it is blocked on the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  plug->Lock().Leave();
  // The thread is joined before the flag is checked, so the check cannot race the thread.
  host.join();
  EXPECT_TRUE(done.load());
  EXPECT_TRUE(plug->IsSideChainConnected());
}

// ---------------------------------------------------------------- blocks

TEST_F(RTASFixture, ProcessedAndBypassedBlocksOfAnyLength)
{
  for (int n : {0, 1, 256, 1000}) {  // 1000 frames exceed the host's block of 256
    SCOPED_TRACE(n);
    std::vector<float> inL(static_cast<size_t>(n)), inR(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      inL[static_cast<size_t>(i)] = static_cast<float>(i) * 0.001f;
      inR[static_cast<size_t>(i)] = -static_cast<float>(i) * 0.002f;
    }
    // Outputs are prefilled with 9, so any sample the block leaves unwritten would fail the
    // checks.
    std::vector<float> outL(static_cast<size_t>(n), 9.0f), outR(static_cast<size_t>(n), 9.0f);
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};

    plug->ProcessAudio(ins, outs, n);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(outL[static_cast<size_t>(i)], 2.0f * inL[static_cast<size_t>(i)]);
      ASSERT_EQ(outR[static_cast<size_t>(i)], 2.0f * inR[static_cast<size_t>(i)]);
    }
    const int blocksBefore = plug->blocks;
    plug->ProcessAudioBypassed(ins, outs, n);
    // Bypass does not run the processing block counter, and with no latency it copies the input
    // unchanged.
    EXPECT_EQ(plug->blocks, blocksBefore);
    EXPECT_EQ(outL, inL);
    EXPECT_EQ(outR, inR);
  }
}

TEST(RTASLatency, BypassDelaysByTheLatency)
{
  // The second argument is a latency of 3 samples.
  TestPlug plug("1-1", 3);
  std::vector<float> in = {1, 2, 3, 4, 5}, out(5);
  float* ins[1] = {in.data()};
  float* outs[1] = {out.data()};
  plug.ProcessAudioBypassed(ins, outs, 5);
  // Bypass delays by the latency: three zeros come out, then 1 and 2.
  EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 1, 2}));
  plug.ProcessAudioBypassed(ins, outs, 2);
  // The delay line carries over between calls, so 3 and 4 come out next.
  EXPECT_EQ(out[0], 3.0f);
  EXPECT_EQ(out[1], 4.0f);
}

}  // namespace
