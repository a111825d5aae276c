// The choice of path (see KIT_Simd.h).
#include "KIT_Simd.h"

#include <cstdlib>
#include <cstring>

namespace KitSimd {

namespace {

// Asks the processor at run time: AVX-512 needs AVX2, FMA and the AVX-512 foundation together, and
// AVX2 needs FMA as well. Any target other than x86-64 with a GCC-compatible compiler always gets
// kPortable.
EPath Processor()
{
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();  // may run before the run-time's own initialisation
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (avx2 && __builtin_cpu_supports("avx512f")) return EPath::kAvx512;
  if (avx2) return EPath::kAvx2;
#endif
  return EPath::kPortable;
}

// A null or unrecognised setting, and "avx512" itself, gives kAvx512, the widest path, which caps
// nothing.
EPath Requested(const char* setting)
{
  if (setting && std::strcmp(setting, "portable") == 0) return EPath::kPortable;
  if (setting && std::strcmp(setting, "avx2") == 0) return EPath::kAvx2;
  return EPath::kAvx512;  // unset or not a path: no cap
}

struct Choice {
  // Members initialise in declaration order, so setting is read before requested and best use it.
  const char* setting = std::getenv("ZQ_SIMD_PATH");
  EPath requested = Requested(setting);
  EPath best = Choose(setting, Processor());
};

const Choice& TheChoice()
{
  static const Choice sChoice;
  return sChoice;
}

}  // namespace

bool Have(EPath path) { return path <= TheChoice().best; }

EPath Best() { return TheChoice().best; }

EPath Requested() { return TheChoice().requested; }

EPath Choose(const char* setting, EPath processor)
{
  const EPath cap = Requested(setting);
  // The narrower of the two by enum order. For example, "avx2" on an AVX-512 machine gives kAvx2,
  // and on a portable-only machine gives kPortable.
  return cap < processor ? cap : processor;
}

const char* Name(EPath path)
{
  return path == EPath::kAvx512 ? "avx512" : path == EPath::kAvx2 ? "avx2" : "portable";
}

}  // namespace KitSimd
