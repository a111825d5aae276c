// Fonts are made, drawn with and freed on several threads at once: the
// shared FreeType and fontconfig state must hold, and one font shared by
// threads must draw the same pixels as when used alone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "PIX_Font.h"

namespace {

TEST(PixFontStress, ThreadsMakeDrawAndFreeFonts)
{
  PIX_CachedFont shared;
  shared.SetFromHFont(CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Monaco"),
                      PIX_FONT_OWNHFONT);
  ASSERT_NE(shared.GetHFont(), nullptr);
  PIX_MemBitmap reference(80, 20);
  RECT r{0, 0, 80, 20};
  shared.DrawText(&reference, "Zq 123", -1, &r, 0);

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        HFONT own = CreateFont(8 + (t + i) % 9, 0, 0, 0, (i & 1) ? FW_BOLD : FW_NORMAL, i & 2, 0, 0, 0, 0, 0,
                               0, 0, (i % 3) ? "Monaco" : "DejaVu Sans");
        if (!own) {
          ++failures;
          continue;
        }
        PIX_CachedFont font;
        font.SetFromHFont(own, PIX_FONT_OWNHFONT);
        PIX_MemBitmap mine(60, 20);
        RECT box{0, 0, 60, 20};
        font.DrawText(&mine, "abc", -1, &box, 0);
        // The shared font, each thread drawing into its own bitmap.
        PIX_MemBitmap copy(80, 20);
        RECT all{0, 0, 80, 20};
        shared.DrawText(&copy, "Zq 123", -1, &all, 0);
        for (int y = 0; y < 20; ++y)
          for (int x = 0; x < 80; ++x)
            if (copy.getPixel(x, y) != reference.getPixel(x, y)) {
              ++failures;
              return;
            }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
