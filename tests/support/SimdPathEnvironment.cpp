// Programs whose tests run once per path of the kit (ZQ_SIMD_PATH) skip them
// all where the processor cannot run the path asked for, rather than run the
// narrower one under its name.
#include "KIT_Simd.h"

#include <gtest/gtest.h>

namespace {
class SimdPathEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    if (KitSimd::Best() != KitSimd::Requested())
      GTEST_SKIP() << "this processor does not run the " << KitSimd::Name(KitSimd::Requested()) << " path";
  }
};
::testing::Environment* const sEnvironment = ::testing::AddGlobalTestEnvironment(new SimdPathEnvironment);
}  // namespace
