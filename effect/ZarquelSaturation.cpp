// The portable saturation kernel and the choice between kernels (see
// ZarquelSaturation.h). The portable kernel runs two lanes: SSE2 on x86-64,
// which every such processor has, plain code elsewhere.
#include "ZarquelSaturation.h"

#include "ZarquelSaturationKernel.h"

// Defined in ZarquelSaturationAvx2.cpp and ZarquelSaturationAvx512.cpp,
// each built for its instruction set.
namespace ZarquelSaturationAvx2 {
double Shape(const double* inL, const double* inR, double* outL, double* outR, int n, double drive);
void Tanh(const double* in, double* out, int n);
}  // namespace ZarquelSaturationAvx2
namespace ZarquelSaturationAvx512 {
double Shape(const double* inL, const double* inR, double* outL, double* outR, int n, double drive);
void Tanh(const double* in, double* out, int n);
}  // namespace ZarquelSaturationAvx512

namespace ZarquelSaturation {

using KitSimd::EPath;

void Tanh(const double* in, double* out, int n, EPath path)
{
#if defined(ZQ_SIMD_X86)
  if (path == EPath::kAvx512) return ZarquelSaturationAvx512::Tanh(in, out, n);
  if (path == EPath::kAvx2) return ZarquelSaturationAvx2::Tanh(in, out, n);
#else
  (void)path;
#endif
  TanhBody<V2, TanhPasses>(in, out, n);
}

double Shape(const double* inL, const double* inR, double* outL, double* outR, int n, double drive,
             EPath path)
{
#if defined(ZQ_SIMD_X86)
  if (path == EPath::kAvx512) return ZarquelSaturationAvx512::Shape(inL, inR, outL, outR, n, drive);
  if (path == EPath::kAvx2) return ZarquelSaturationAvx2::Shape(inL, inR, outL, outR, n, drive);
#else
  (void)path;
#endif
  return ShapeBody<V2, TanhPasses>(inL, inR, outL, outR, n, drive);
}

}  // namespace ZarquelSaturation
