// The plug-in lock under load: blocks on an audio thread, restores and saves on
// a host thread, changes from the editor and resets on a third. A restore must
// never be seen half done by a block or a save, and nothing may overlap a
// block; the lock-free state comparison reads values as they change. Meant for
// ThreadSanitizer, which reports any overlap or torn read as a race.
#include "TestPlug.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Parameters 0 to 2 are always restored together to one value; parameter 3
// belongs to the editor.
class LockedPlug : public TestPlug {
public:
  LockedPlug() : TestPlug(4, "1-1 2-2")
  {
    for (int i = 0; i < 4; ++i) GetParamAtIdx(i)->InitDouble("p", 0.0, 0.0, 100.0, 0.1);
  }

  void ProcessDoubleReplacing(double** in, double** out, int n) override
  {
    ++mInside;  // a plain int: an overlapping holder is a race
    const double a = GetParamAtIdx(0)->GetValue();
    if (GetParamAtIdx(1)->GetValue() != a || GetParamAtIdx(2)->GetValue() != a) ++mTornBlocks;
    const double gain = GetParamAtIdx(3)->GetValue() / 100.0;
    for (int c = 0; c < GetNOutChannels(); ++c)
      for (int i = 0; i < n; ++i) out[c][i] = in[c][i] * gain;
    --mInside;
  }
  void OnParamChange(int) override
  {
    IFxBase::OnParamChange(0);
    ++mInside;
    ++mParamChanges;
    --mInside;
  }
  void InformHostOfParamChange(int, double) override {}

  int mInside = 0;
  int mTornBlocks = 0;
  long mParamChanges = 0;
};

TEST(CoreStress, RestoresChangesAndResetsNeverOverlapABlock)
{
  LockedPlug plug;
  plug.SetBlockSize(128);
  std::thread audio([&] {
    std::vector<float> in0(256, 0.5f), in1(256, -0.5f), out0(256), out1(256);
    float* ins[2] = {in0.data(), in1.data()};
    float* outs[2] = {out0.data(), out1.data()};
    for (int block = 0; block < 4000; ++block) {
      KIT_Mutex::Guard lock(plug.Lock());
      plug.SetInputChannelConnections(0, 2, true);
      plug.SetOutputChannelConnections(0, 2, true);
      plug.AttachInputBuffers(0, 2, ins, 256);  // two sub-blocks of 128
      plug.AttachOutputBuffers(0, 2, outs);
      if (block % 4 == 3) plug.PassThroughBuffers(0.0f, 256);
      else plug.ProcessBuffers(0.0f, 256);
    }
  });
  std::thread editor([&] {
    for (int i = 0; i < 4000; ++i) {
      plug.SetParameterFromGUI(3, (i % 100) / 100.0);
      if (i % 16 == 0) plug.Reset();
    }
  });

  // The host compares the session's chunk without the lock while values change.
  std::thread comparer([&] {
    ByteChunk reference;
    for (int i = 0; i < 4; ++i) reference.AppendValue(25.0);
    int equal = 0;
    for (int i = 0; i < 4000; ++i) equal += plug.CompareState(reference.GetData(), 0, reference.GetSize());
    EXPECT_LE(equal, 4000);
  });

  int tornSaves = 0;
  for (int round = 0; round < 2000; ++round) {
    const double v = round % 2 ? 25.0 : 75.0;
    ByteChunk state;
    for (int i = 0; i < 3; ++i) state.AppendValue(v);
    plug.UnserializeState(&state, 0);  // 24 bytes: parameter 3 keeps the editor's value

    ByteChunk saved;
    ASSERT_TRUE(plug.SerializeState(&saved));
    double d[4];
    for (int i = 0; i < 4; ++i) saved.ReadValue(&d[i], 8 * i);
    if (d[1] != d[0] || d[2] != d[0]) ++tornSaves;
  }
  audio.join();
  editor.join();
  comparer.join();

  EXPECT_EQ(plug.mTornBlocks, 0);
  EXPECT_EQ(tornSaves, 0);
  EXPECT_EQ(plug.mInside, 0);
  EXPECT_GT(plug.mParamChanges, 0);
}

}  // namespace
