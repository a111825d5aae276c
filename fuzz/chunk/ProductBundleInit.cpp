// The fuzz target builds the effect in process: its editor's images come
// from the product bundle, registered before the first input.
#include "ProductBundle.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  OpenProductBundle();
  return 0;
}
