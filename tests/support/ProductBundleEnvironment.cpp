// Test programs that build the effect in process register the product bundle
// before their first test (after static initialisation, when Foundation is
// ready), so the effect's editor finds its images.
#include "ProductBundle.h"

#include <gtest/gtest.h>

namespace {
class ProductBundleEnvironment : public ::testing::Environment {
public:
  void SetUp() override { OpenProductBundle(); }
};
::testing::Environment* const sEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProductBundleEnvironment);
}  // namespace
