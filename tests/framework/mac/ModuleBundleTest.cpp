// A module loaded with dlopen by a program that never calls Foundation finds
// its own bundle by identifier: nothing registers it but the module itself.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(ModuleBundle, ALoadedModuleFindsItsOwnBundleByIdentifier)
{
  void* module = dlopen(ZQ_BUNDLE_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto width = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(module, "ZqBundleModuleImageWidth"));
  auto hostPath = reinterpret_cast<const char* (*)(const char*)>(dlsym(module, "ZqBundleModuleHostPath"));
  ASSERT_TRUE(width && hostPath);

  EXPECT_EQ(width(ZQ_BUNDLE_MODULE_ID, "resources/img/bg.png"), 640);
  EXPECT_EQ(width(ZQ_BUNDLE_MODULE_ID, "resources/img/missing.png"), -1);
  EXPECT_EQ(width("org.zarquel.test.unknown", "resources/img/bg.png"), -1);
  EXPECT_EQ(std::filesystem::path(hostPath(ZQ_BUNDLE_MODULE_ID)), std::filesystem::path(ZQ_BUNDLE_MODULE));
  EXPECT_EQ(dlclose(module), 0);
}
