/*
 * Registers the product bundle by its module identifier, or aborts with a message naming it.
 */
#include "ProductBundle.h"

#include "IGraphicsMacBundle.h"

#include <cstdio>
#include <cstdlib>

void OpenProductBundle()
{
  if (MacOpenModuleBundle(ZQ_PRODUCT_MODULE)) return;
  std::fprintf(stderr, "The product bundle is missing: %s\n", ZQ_PRODUCT_MODULE);
  std::abort();
}
