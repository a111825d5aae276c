// The library's process: control list, the two routes of a control change,
// touch counting, the change count, the bypass flag and the real-time worker.
#include "CProcess.h"
#include "FicHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct HostRecord {
  int32_t quantum = 0;
  bool gestalt = false;
  std::vector<SFicToken> tokens;
};
HostRecord gHost;

int32_t Gestalt(void*, uint32_t selector)
{
  // Reports the quantum service only for the quantum selector and only when the case enables it;
  // the quantum test shows that without it the process uses 32, whatever Quantum would return.
  return selector == kFicGestaltMaxQuantum && gHost.gestalt ? 1 : 0;
}
int32_t Quantum(void*) { return gHost.quantum; }
int32_t Dispatch(void*, const void* token, int32_t length)
{
  SFicToken t;
  // Copies the smaller of the given length and the record's size, so a longer token is cut to the
  // record and a shorter one fills only its first bytes.
  std::memcpy(&t, token, static_cast<size_t>(length) < sizeof t ? static_cast<size_t>(length) : sizeof t);
  gHost.tokens.push_back(t);
  return 0;
}

// Resets the record and then installs the services; with tokenService false DispatchToken is null,
// and the tests show a control change then skipping the host and reaching the algorithm at once.
void UseHost(bool tokenService, bool gestalt = false, int32_t quantum = 0)
{
  gHost = HostRecord{};
  gHost.gestalt = gestalt;
  gHost.quantum = quantum;
  ZqHostServices s{};
  s.Gestalt = Gestalt;
  s.GetMaximumRTASQuantum = Quantum;
  s.DispatchToken = tokenService ? Dispatch : nullptr;
  FicSetHostServices(&s);
}

// A real-time process that records what reaches the algorithm and each block.
class RecordingProcess : public CEffectProcessRTAS {
public:
  std::vector<int32_t> mUpdates;
  std::vector<int32_t> mBlocks;
  std::vector<float> mSeen;

  void UpdateControlValueInAlgorithm(int32_t index) override { mUpdates.push_back(index); }
  // Inverts channel 0 only and logs each block's length and input, so the worker test can see how
  // a long block was split and that no sample was dropped or repeated.
  void RenderAudio(float** inputs, float** outputs, int32_t nFrames) override
  {
    mBlocks.push_back(nFrames);
    for (int32_t i = 0; i < nFrames; ++i) {
      mSeen.push_back(inputs[0][i]);
      outputs[0][i] = -inputs[0][i];
    }
  }
};

class ProcessTest : public ::testing::Test {
protected:
  void TearDown() override { FicSetHostServices(nullptr); }

  // The bypass control takes index 1 and Drive index 2, since indices count from one in order of
  // adding.
  void AddStandardControls(RecordingProcess& p)
  {
    p.AddControl(new CPluginControl_OnOff(FourCC("bypa"), "Master Bypass", false, true));
    p.DefineMasterBypassControlIndex(ZqMasterBypassControl);
    p.AddControl(new CPluginControl_Linear(FourCC(" ld "), "Drive", 1.0, 7.0, 0.01, 1.0, true));
  }
};

TEST_F(ProcessTest, ControlsAreCountedFromOneInOrderOfAdding)
{
  UseHost(false);
  RecordingProcess p;
  EXPECT_FALSE(p.IsValidControlIndex(1));
  AddStandardControls(p);
  EXPECT_FALSE(p.IsValidControlIndex(0));
  EXPECT_TRUE(p.IsValidControlIndex(1));
  EXPECT_TRUE(p.IsValidControlIndex(2));
  EXPECT_FALSE(p.IsValidControlIndex(3));
  EXPECT_EQ(p.GetControl(2)->GetID(), FourCC(" ld "));
  EXPECT_THROW(p.GetControl(3), FicError);
  EXPECT_THROW(p.SetControlValue(0, 5), FicError);

  int32_t v = 123;
  // An out-of-range index here reports no error and yields 0, unlike GetControl and
  // SetControlValue, which throw.
  EXPECT_EQ(p.GetControlValue(9, &v), ZqNoErr);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(p.GetControlDefaultValue(1, &v), ZqNoErr);
  EXPECT_EQ(v, INT32_MIN);
}

TEST_F(ProcessTest, WithoutTokenServiceAChangeReachesTheAlgorithmAtOnce)
{
  UseHost(false);
  RecordingProcess p;
  AddStandardControls(p);
  EXPECT_EQ(p.SetControlValue(2, 12345), ZqNoErr);
  EXPECT_EQ(p.mUpdates, std::vector<int32_t>{2});
  EXPECT_EQ(p.GetControl(2)->GetValue(), 12345);
  EXPECT_EQ(p.GetNumChanges(), 1);
  EXPECT_TRUE(gHost.tokens.empty());
}

TEST_F(ProcessTest, WithTokenServiceAChangeGoesToTheHostFirst)
{
  UseHost(true);
  RecordingProcess p;
  AddStandardControls(p);
  EXPECT_EQ(p.SetControlValue(2, 777), ZqNoErr);
  EXPECT_TRUE(p.mUpdates.empty());
  // With a token service the change only goes to the host; the algorithm and the change count wait
  // until the host sends it back through UpdateControlValue below.
  EXPECT_EQ(p.GetNumChanges(), 0);
  ASSERT_EQ(gHost.tokens.size(), 3u);
  EXPECT_EQ(gHost.tokens[0].fWhat, FourCC("TUCH"));
  EXPECT_EQ(gHost.tokens[1].fWhat, FourCC("CAVL"));
  EXPECT_EQ(gHost.tokens[1].fArg1, static_cast<int32_t>(FourCC(" ld ")));
  EXPECT_EQ(gHost.tokens[1].fArg2, 777);
  EXPECT_EQ(gHost.tokens[1].fTarget, p.GetTokenTarget());
  EXPECT_EQ(gHost.tokens[1].fLength, kFicTokenLength);
  EXPECT_EQ(gHost.tokens[2].fWhat, FourCC("RLSE"));

  // The host delivers it later through its update call.
  p.UpdateControlValue(2, 777);
  EXPECT_EQ(p.mUpdates, std::vector<int32_t>{2});
  EXPECT_EQ(p.GetNumChanges(), 1);
}

TEST_F(ProcessTest, NestedTouchesTellTheHostOnlyAtTheOuterEdges)
{
  UseHost(true);
  RecordingProcess p;
  AddStandardControls(p);
  p.TouchControl(2);
  p.SetControlValue(2, 1);  // touches and releases inside the gesture
  // SetControlValue's own touch and release nest inside the open gesture and leave the count at 1,
  // so the host hears only the outer touch and release.
  EXPECT_EQ(p.GetTouchCount(2), 1);
  p.ReleaseControl(2);
  p.ReleaseControl(2);  // unmatched: ignored
  EXPECT_EQ(p.GetTouchCount(2), 0);
  std::vector<uint32_t> words;
  for (const SFicToken& t : gHost.tokens) words.push_back(t.fWhat);
  EXPECT_EQ(words, (std::vector<uint32_t>{FourCC("TUCH"), FourCC("CAVL"), FourCC("RLSE")}));
  EXPECT_EQ(p.TouchControl(7), ZqBadIndexErr);
}

TEST_F(ProcessTest, MasterBypassFollowsItsControl)
{
  UseHost(false);
  RecordingProcess p;
  AddStandardControls(p);
  EXPECT_FALSE(p.IsBypassed());
  p.UpdateControlValue(ZqMasterBypassControl, INT32_MAX);
  EXPECT_TRUE(p.IsBypassed());
  p.UpdateControlValue(ZqMasterBypassControl, 1);  // any positive value is on
  EXPECT_TRUE(p.IsBypassed());
  p.UpdateControlValue(ZqMasterBypassControl, 0);
  EXPECT_FALSE(p.IsBypassed());
  p.UpdateControlValue(ZqControlOfParam(0), INT32_MAX);  // other controls leave it alone
  EXPECT_FALSE(p.IsBypassed());
}

TEST_F(ProcessTest, QuantumFromTheHostOr32)
{
  struct Case {
    bool gestalt;
    int32_t quantum;
    int32_t expected;
  };
  // Worked cases: no gestalt gives 32 even with 1024 offered; a zero or negative quantum gives 32;
  // any positive one, even 7, is used as given.
  const Case cases[] = {{false, 1024, 32}, {true, 0, 32}, {true, -5, 32}, {true, 1024, 1024}, {true, 7, 7}};
  for (const Case& c : cases) {
    UseHost(false, c.gestalt, c.quantum);
    RecordingProcess p;
    EXPECT_EQ(p.GetMaximumRTASQuantum(), c.expected) << c.gestalt << " " << c.quantum;
  }
}

TEST_F(ProcessTest, WorkerSplitsLongBlocksIntoQuanta)
{
  UseHost(false, true, 64);
  RecordingProcess p;
  p.SetNumChannels(1, 1);
  std::vector<float> in(150), out(150);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i);
  const float* ins[] = {in.data()};
  float* outs[] = {out.data()};
  EXPECT_EQ(p.RenderBlock(ins, outs, 150), ZqNoErr);
  // 150 frames at a quantum of 64 come as 64, 64 and the remaining 22.
  EXPECT_EQ(p.mBlocks, (std::vector<int32_t>{64, 64, 22}));
  EXPECT_EQ(p.mSeen, in);
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], -in[i]);
  // A negative frame count is refused with an argument error.
  EXPECT_EQ(p.RenderBlock(ins, outs, -1), ZqBadArgErr);
}

}  // namespace
