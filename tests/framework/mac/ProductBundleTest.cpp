// The built plug-in bundle: found by the effect's identifier from its module's
// path, it yields each editor image by the effect's own file name, pixel for
// pixel the committed artwork.
#include "IGraphicsMacBundle.h"
#include "KIT_Containers.h"
#include "PIX_PNG.h"
#include "ZarquelResource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

// Each image is checked against the committed file with the same base name. Width and height must
// match before the raw pixels are compared, over row span × height of the expected bitmap.
TEST(ProductBundle, LoadsEveryEditorImageByTheEffectsIdentifier)
{
  ASSERT_TRUE(MacOpenModuleBundle(ZQ_MODULE_PATH));
  for (const char* name : {BG_FN, BIGKNOB_FN, LILKNOB_FN, VUMETER_FN}) {
    SCOPED_TRACE(name);
    std::unique_ptr<PIX_IBitmap> loaded(LoadImgFromResourceOSX(BUNDLE_ID, name));
    // Only the file name part of the resource name is used, since the resource name may include
    // folders.
    const std::string source =
        std::string(ZQ_ARTWORK_DIR) + "/" + std::filesystem::path(name).filename().string();
    std::unique_ptr<PIX_IBitmap> expected(PIX_LoadPNG(source.c_str(), nullptr));
    ASSERT_TRUE(loaded && expected);
    ASSERT_EQ(loaded->getWidth(), expected->getWidth());
    ASSERT_EQ(loaded->getHeight(), expected->getHeight());
    EXPECT_EQ(std::memcmp(loaded->getBits(), expected->getBits(),
                          sizeof(PIX_Pixel) * expected->getRowSpan() * expected->getHeight()),
              0);
  }
}

TEST(ProductBundle, PathsAreTheModuleAndTheFolderHoldingTheBundle)
{
  ASSERT_TRUE(MacOpenModuleBundle(ZQ_MODULE_PATH));
  const std::filesystem::path module = std::filesystem::canonical(ZQ_MODULE_PATH);
  KIT_String path;
  MacHostPath(BUNDLE_ID, &path);
  // Both sides are made canonical, so slashes and links cannot cause a false mismatch.
  EXPECT_EQ(std::filesystem::canonical(path.Get()), module);
  MacPluginPath(BUNDLE_ID, &path);
  // The module sits in its bundle, so going up two levels gives the folder that holds the bundle.
  // The trailing slash is checked separately because canonical drops it.
  EXPECT_EQ(std::filesystem::canonical(path.Get()), module.parent_path().parent_path());
  EXPECT_EQ(std::string(path.Get()).back(), '/');
}
