// A module loaded with dlopen by a program that never calls Foundation finds
// its own bundle by identifier: nothing registers it but the module itself.
#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

bool AppKitLoaded()
{
  bool found = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "libgnustep-gui"))
          *static_cast<bool*>(out) = true;
        return 0;
      },
      &found);
  return found;
}

}  // namespace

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

// Loading the module and its images leaves AppKit unloaded; the first use of
// the Cocoa side loads it, and the module's AppKit subclasses then stand on
// their AppKit superclasses.
TEST(ModuleBundle, AppKitIsLoadedOnlyWhenTheCocoaSideIsFirstUsed)
{
  ASSERT_FALSE(AppKitLoaded()) << "the test program itself must not link AppKit";
  void* module = dlopen(ZQ_BUNDLE_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto width = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(module, "ZqBundleModuleImageWidth"));
  auto superclasses = reinterpret_cast<const char* (*)()>(dlsym(module, "ZqBundleModuleCocoaSuperclasses"));
  ASSERT_TRUE(width && superclasses);
  EXPECT_EQ(width(ZQ_BUNDLE_MODULE_ID, "resources/img/bg.png"), 640);
  EXPECT_FALSE(AppKitLoaded());

  EXPECT_STREQ(superclasses(), "NSView NSWindow");
  EXPECT_TRUE(AppKitLoaded());
  EXPECT_STREQ(superclasses(), "NSView NSWindow");  // loaded once, used again
  EXPECT_EQ(dlclose(module), 0);
}
