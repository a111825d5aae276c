// The test plug-ins' description, which the group and the process object ask
// for as they would ask a real plug-in: the effect's identity and editor size,
// so tests of the binding see what a host would see.
#include "FourCC.h"
#include "IFxPlugDescription.h"

const IFxPlugDescription& PlugDescription()
{
  static const uint32_t kTypeIDs[] = {FourCC("CEN1"), FourCC("CEN2")};
  static const IFxPlugDescription kDescription = [] {
    IFxPlugDescription d{};
    d.mPlugNames = "Zarquel\nZarq";
    d.mManufacturerNames = "Velmora\nVelmora\nZevi";
    d.mUniqueID = FourCC("ZQKV");
    d.mManufacturerID = FourCC("VLMR");
    d.mChannelIO = "1-1 2-2";
    d.mTypeIDs = kTypeIDs;
    d.mNumTypeIDs = 2;
    d.mEditorWidth = 640;
    d.mEditorHeight = 385;
    d.mBundleID = "com.example.rtas-test";
    return d;
  }();
  return kDescription;
}
