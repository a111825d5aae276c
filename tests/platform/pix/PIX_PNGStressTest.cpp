// An opened PNG is decoded by whichever thread first asks for its pixels,
// while others ask at the same time (the editor draws on its thread while
// the host makes instances that share the image on another): one decode,
// and every thread sees the whole image.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "PIX_PNG.h"

TEST(PixPNGStress, ThreadsAskForTheFirstDecodeAtOnce)
{
  PIX_MemBitmap source(96, 300);
  for (int y = 0; y < source.getHeight(); ++y)
    for (int x = 0; x < source.getWidth(); ++x)
      source.setPixel(x, y, PIX_MakePixel((x * 3 + y) % 256, x * 2, y % 256, (x ^ y) % 256));
  std::vector<uint8_t> png;
  ASSERT_TRUE(PIX_WritePNGToMemory(&source, png));
  const size_t bytes = (size_t)source.getWidth() * source.getHeight() * sizeof(PIX_Pixel);

  for (int round = 0; round < 10; ++round) {
    std::unique_ptr<PIX_PNGImage> image(PIX_OpenPNGBytes(std::vector<uint8_t>(png), nullptr));
    ASSERT_NE(image, nullptr);
    constexpr int kThreads = 6;
    std::atomic<int> ready{0}, wrong{0};
    std::vector<const PIX_Pixel*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ++ready;
        while (ready.load() < kThreads) std::this_thread::yield();
        const PIX_IBitmap* shared = image.get();
        seen[t] = shared->getBits();
        if (!seen[t] || std::memcmp(seen[t], source.getBits(), bytes) != 0) ++wrong;
      });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << "decoded more than once";
  }
}
