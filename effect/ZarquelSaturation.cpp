// The portable saturation kernel and the choice between kernels (see
// ZarquelSaturation.h). On x86-64 the portable kernel uses SSE2, which every
// such processor has; elsewhere SLEEF's plain C tanh, one value at a time.
// Its tanh is SLEEF's: the kernel's own needs fused multiply-add for its
// exact residuals, which SSE2 lacks.
#include "ZarquelSaturation.h"

#include "ZarquelSaturationKernel.h"

#include <sleef.h>

namespace ZarquelSaturation {

// Defined in ZarquelSaturationAvx2.cpp and ZarquelSaturationAvx512.cpp,
// each built for its instruction set.
double ShapeAvx2(const double* inL, const double* inR, double* outL, double* outR, int n, double drive);
void TanhAvx2(const double* in, double* out, int n);
double ShapeAvx512(const double* inL, const double* inR, double* outL, double* outR, int n, double drive);
void TanhAvx512(const double* in, double* out, int n);

namespace {

#if defined(__x86_64__)
typedef __m128d VPortable;
ZQ_SAT_INLINE VPortable TanhPortable(VPortable x) { return Sleef_tanhd2_u10sse2(x); }
#else
typedef double VPortable __attribute__((vector_size(8)));
ZQ_SAT_INLINE VPortable TanhPortable(VPortable x)
{
  VPortable y;
  y[0] = Sleef_tanhd1_u10purec(x[0]);
  return y;
}
#endif

// SLEEF's tanh in one pass.
struct TanhSleef {
  template <class V, class Arg>
  static ZQ_SAT_INLINE void Run(const double* src, double* dst, int n, Arg arg)
  {
    typedef Lanes<V> L;
    for (int i = 0; i < n; i += L::kW) L::Store(dst + i, TanhPortable(arg(L::Load(src + i))));
  }
};

const EPath kBest = Have(EPath::kAvx512) ? EPath::kAvx512
                    : Have(EPath::kAvx2) ? EPath::kAvx2
                                         : EPath::kPortable;

}  // namespace

bool Have(EPath path)
{
#if defined(__x86_64__) && defined(ZQ_HAVE_X86_KERNELS)
  __builtin_cpu_init();  // may run before the run-time's own initialisation
  switch (path) {
    case EPath::kAvx512:
      return __builtin_cpu_supports("avx512f");
    case EPath::kAvx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case EPath::kPortable:
      return true;
  }
  return false;
#else
  return path == EPath::kPortable;
#endif
}

EPath BestPath() { return kBest; }

void Tanh(const double* in, double* out, int n, EPath path)
{
#if defined(ZQ_HAVE_X86_KERNELS)
  if (path == EPath::kAvx512) return TanhAvx512(in, out, n);
  if (path == EPath::kAvx2) return TanhAvx2(in, out, n);
#else
  (void)path;
#endif
  TanhBody<VPortable, TanhSleef>(in, out, n);
}

double Shape(const double* inL, const double* inR, double* outL, double* outR, int n, double drive,
             EPath path)
{
#if defined(ZQ_HAVE_X86_KERNELS)
  if (path == EPath::kAvx512) return ShapeAvx512(inL, inR, outL, outR, n, drive);
  if (path == EPath::kAvx2) return ShapeAvx2(inL, inR, outL, outR, n, drive);
#else
  (void)path;
#endif
  return ShapeBody<VPortable, TanhSleef>(inL, inR, outL, outR, n, drive);
}

}  // namespace ZarquelSaturation
