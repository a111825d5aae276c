// The kit's choice of path: the setting caps what the processor runs and
// never widens it.
#include "KIT_Simd.h"

#include <gtest/gtest.h>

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

}  // namespace
