// For programs that build the effect in their own process instead of loading
// the plug-in module (tests, benchmarks, fuzz targets): registers the product
// bundle, so the editor finds its images there by the bundle's identifier, as
// it does inside the loaded module. Call it from main or a set-up hook, not
// from a static initialiser (Foundation is not ready then). Aborts with a
// message when the bundle has not been built.
//
// Threading: any thread; registering twice is harmless.
#pragma once

void OpenProductBundle();
