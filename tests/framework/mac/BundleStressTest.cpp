// Images load from any thread (the host creates instances where it likes):
// threads that Foundation has never seen open the same bundle and load from
// it at once, each with its own autorelease pool.
#include "IGraphicsMacBundle.h"
#include "PIX_Bitmap.h"
#include "TestBundle.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

TEST(BundleStress, ThreadsOpenTheBundleAndLoadImagesAtOnce)
{
  namespace fs = std::filesystem;
  const zqtest::TempFolder folder("zq-bundle-stress");
  ASSERT_TRUE(folder.Made());
  const fs::path root = folder.Path();
  const char* id = "org.zarquel.test.stress";
  const fs::path module = MakeTestBundle(root / "Stress.bundle", id, {{"bg", 5}, {"knob", 7}});
  ASSERT_FALSE(module.empty());

  constexpr int kThreads = 8, kRounds = 40;
  std::atomic<int> ready{0}, failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      if (!MacOpenModuleBundle(module.c_str())) ++failures;
      for (int i = 0; i < kRounds; ++i) {
        const bool knob = (i + t) % 2 != 0;
        std::unique_ptr<PIX_IBitmap> b(LoadImgFromResourceOSX(id, knob ? "img/knob.png" : "img/bg.png"));
        if (!b || b->getWidth() != (knob ? 7 : 5)) ++failures;
        if (LoadImgFromResourceOSX(id, "img/absent.png")) ++failures;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}
