// Host threads and the real-time thread at once through the loaded module:
// automation, bypass switching and chunk save, restore and compare on two
// host threads (serialised by the library's critical section) while a third
// renders blocks (no library lock, the plug-in lock per block). Run under
// ThreadSanitizer; bounded in iterations.
#include "HostModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

TEST(HostStress, AutomationStateAndAudioConcurrently)
{
  HostModule module;
  HostModule::Options o;
  o.quantum = 128;
  std::string error;
  ASSERT_TRUE(module.Load(ZQ_MODULE_PATH, o, &error)) << error;
  const ZqHostLibRoutines* R = module.R();
  ZqInstance* inst = nullptr;
  ASSERT_EQ(R->NewInstance(1, 48000, &inst), 0);
  int32_t size = 0;
  ASSERT_EQ(R->GetChunkSize(inst, 0x5A514B56u, &size), 0);

  std::atomic<bool> stop{false};
  std::atomic<int> badBlocks{0};
  std::thread audio([&] {
    std::vector<float> l(128), r(128), ol(128), orr(128);
    const float* in[] = {l.data(), r.data()};
    float* out[] = {ol.data(), orr.data()};
    int block = 0;
    while (!stop.load()) {
      for (int i = 0; i < 128; ++i)
        l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] =
            std::sin(0.01f * static_cast<float>(block * 128 + i));
      if (R->RenderAudio(inst, in, out, 128) != 0) ++badBlocks;
      for (float v : ol)
        if (!std::isfinite(v)) ++badBlocks;
      ++block;
      // A host renders one block per period; between them the lock is free.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  std::thread automation([&] {
    for (int k = 0; k < 3000; ++k) {
      const int32_t index = ZqMasterBypassControl + k % 6;  // the bypass and every parameter
      R->UpdateControlValue(inst, index, static_cast<int32_t>(k * 2654435761u));
    }
  });
  std::thread state([&] {
    std::vector<unsigned char> chunk(static_cast<size_t>(size));
    for (int k = 0; k < 1000; ++k) {
      ASSERT_EQ(R->GetChunk(inst, 0x5A514B56u, chunk.data(), size), 0);
      uint8_t equal = 0;
      ASSERT_EQ(R->CompareActiveChunk(inst, chunk.data(), size, &equal), 0);
      ASSERT_EQ(R->SetChunk(inst, 0x5A514B56u, chunk.data(), size), 0);
    }
  });
  automation.join();
  state.join();
  stop.store(true);
  audio.join();
  EXPECT_EQ(badBlocks.load(), 0);
  EXPECT_EQ(R->DeleteInstance(inst), 0);
}

}  // namespace
