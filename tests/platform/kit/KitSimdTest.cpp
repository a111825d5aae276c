// The kit's choice of path: the setting caps what the processor runs and
// never widens it. The four-lane operations that have no operator: rounding
// as lrintf rounds, and a mask's every lane.
#include "KIT_Simd.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using KitSimd::EPath;

TEST(KitSimd, SettingCapsTheProcessorsPath)
{
  struct Case {
    const char* setting;
    EPath processor;
    EPath chosen;
  };
  const Case cases[] = {
      {nullptr, EPath::kAvx512, EPath::kAvx512},      {nullptr, EPath::kPortable, EPath::kPortable},
      {"portable", EPath::kAvx512, EPath::kPortable}, {"avx2", EPath::kAvx512, EPath::kAvx2},
      {"avx2", EPath::kPortable, EPath::kPortable},   {"avx512", EPath::kAvx2, EPath::kAvx2},
      {"AVX2", EPath::kAvx512, EPath::kAvx512},       {"", EPath::kAvx2, EPath::kAvx2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    EXPECT_EQ(KitSimd::Choose(c.setting, c.processor), c.chosen);
  }
}

TEST(KitSimd, HaveIsEveryPathUpToTheBest)
{
  for (EPath p : {EPath::kPortable, EPath::kAvx2, EPath::kAvx512})
    EXPECT_EQ(KitSimd::Have(p), p <= KitSimd::Best()) << KitSimd::Name(p);
  EXPECT_TRUE(KitSimd::Have(EPath::kPortable));
  EXPECT_LE(KitSimd::Best(), KitSimd::Requested());
}

TEST(KitSimd, LoadsStoresAndSplatsAreUnaligned)
{
  alignas(64) double buffer[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const KitSimd::V8 v = KitSimd::Load<KitSimd::V8>(buffer + 1);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(v[k], k + 1);
  KitSimd::Store(buffer + 3, KitSimd::Splat<KitSimd::V4>(-2.5));
  for (int k = 0; k < 12; ++k) EXPECT_EQ(buffer[k], k >= 3 && k < 7 ? -2.5 : k);
}

// Ties go to the even neighbour, whichever the sign; the ends of the 32-bit
// range that a float holds come back whole.
TEST(KitSimd, RoundIsLrintfLaneForLane)
{
  const float values[] = {0.5f,          1.5f,           2.5f,        -0.5f,       -1.5f, -2.5f,
                          0.49999997f,   -0.49999997f,   8388607.5f,  -8388608.5f, -0.0f, 1e-40f,
                          2147483520.0f, -2147483648.0f, 16777217.0f, 3.75f};
  for (size_t at = 0; at + 4 <= sizeof values / sizeof values[0]; at += 4) {
    const KitSimd::I4 got = KitSimd::Round(KitSimd::Load<KitSimd::F4>(values + at));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], std::lrintf(values[at + k])) << values[at + k];
  }
}

TEST(KitSimd, AllNeedsEveryLaneOfTheMask)
{
  const KitSimd::I4 all = KitSimd::Splat<KitSimd::I4>(-1);
  EXPECT_TRUE(KitSimd::All(all));
  EXPECT_FALSE(KitSimd::All(KitSimd::Splat<KitSimd::I4>(0)));
  for (int k = 0; k < 4; ++k) {
    KitSimd::I4 one = all;
    one[k] = 0;
    EXPECT_FALSE(KitSimd::All(one)) << "lane " << k << " false";
  }
}

}  // namespace
