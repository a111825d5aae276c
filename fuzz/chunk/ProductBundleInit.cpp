// The fuzz target builds the effect in process: its editor's images come
// from the product bundle, registered before the first input. One image is
// looked up here too, so that Foundation's one-time set-up (class tables,
// the bundle's caches) happens before the inputs and is not taken for a
// leak of the first one.
#include "IGraphicsMacBundle.h"
#include "PIX_Bitmap.h"
#include "ProductBundle.h"
#include "ZarquelResource.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  OpenProductBundle();
  delete LoadImgFromResourceOSX(BUNDLE_ID, BG_FN);
  return 0;
}
