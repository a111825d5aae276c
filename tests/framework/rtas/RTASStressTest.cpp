// The side chain comes and goes on a host thread while blocks run on the audio
// thread: clearing the scratch buffers must wait for the block in progress.
// Meant for ThreadSanitizer, which reports any overlap as a race.
#include "RTASTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(RTASStress, SideChainTogglesNeverOverlapABlock)
{
  auto* plug = new TestPlug("2-2 3-2");
  TestProcess process(plug, 256);
  plug->Created(&process);

  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<float> in(256, 0.25f), out0(256), out1(256);
    float* ins[3] = {in.data(), in.data(), in.data()};
    float* outs[2] = {out0.data(), out1.data()};
    for (int block = 0; block < 20000 && !stop.load(); ++block) {
      plug->SetIO(2, 2);
      plug->ProcessAudio(ins, outs, 256);
      plug->ProcessAudioBypassed(ins, outs, 256);
    }
  });
  for (int i = 0; i < 2000; ++i) plug->SetSideChainConnected(i % 2 == 0);
  stop = true;
  audio.join();
  EXPECT_FALSE(plug->IsSideChainConnected());
}

}  // namespace
