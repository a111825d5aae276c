// The test plug-in's description, which the process object asks for the
// editor's size, as it would ask a real plug-in.
#include "FourCC.h"
#include "IFxPlugDescription.h"

const IFxPlugDescription& PlugDescription()
{
  static const uint32_t kTypeIDs[] = {FourCC("TST1"), FourCC("TST2")};
  static const IFxPlugDescription kDescription = [] {
    IFxPlugDescription d{};
    d.mPlugNames = "TestPlug";
    d.mManufacturerNames = "Velmora";
    d.mUniqueID = FourCC("TEST");
    d.mManufacturerID = FourCC("VLMR");
    d.mChannelIO = "1-1 2-2";
    d.mTypeIDs = kTypeIDs;
    d.mNumTypeIDs = 2;
    d.mEditorWidth = 100;
    d.mEditorHeight = 50;
    d.mBundleID = "com.example.rtas-base-test";
    return d;
  }();
  return kDescription;
}
