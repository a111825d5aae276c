// GNUstep's AppKit, loaded on first use: see MacAppKit.h.
#include "MacAppKit.h"

#include <dlfcn.h>

#include <mutex>

namespace {
void* gAppKit = nullptr;
}  // namespace

bool MacLoadAppKit()
{
  // Global, so that the classes and the run-time's lookups by name see it as
  // they would a library linked in; never unloaded, as the run-time cannot
  // forget classes.
  static std::once_flag once;
  std::call_once(once, [] { gAppKit = dlopen(ZQ_APPKIT_LIBRARY, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE); });
  return gAppKit != nullptr;
}

void* MacAppKitSymbol(const char* name) { return MacLoadAppKit() && name ? dlsym(gAppKit, name) : nullptr; }
