// A module in a bundle of its own, loaded by a program that knows nothing of
// Foundation: what it reaches through its bundle identifier, the host sees
// only through these two entry points.
#include "IGraphicsMacBundle.h"
#include "KIT_Containers.h"
#include "PIX_Bitmap.h"

#include <memory>

#define ZQ_EXPORT extern "C" __attribute__((visibility("default")))

// The width of the named image from the bundle, or -1 when it does not load.
ZQ_EXPORT int ZqBundleModuleImageWidth(const char* bundleID, const char* name)
{
  std::unique_ptr<PIX_IBitmap> bitmap(LoadImgFromResourceOSX(bundleID, name));
  return bitmap ? bitmap->getWidth() : -1;
}

// The bundle's executable path as the module sees it, or "" when unknown.
ZQ_EXPORT const char* ZqBundleModuleHostPath(const char* bundleID)
{
  static KIT_String path;
  path.Set("");
  MacHostPath(bundleID, &path);
  return path.Get();
}
