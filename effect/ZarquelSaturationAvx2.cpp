// The AVX2 with FMA saturation kernel (see ZarquelSaturation.h), built for that
// instruction set (cmake/Simd.cmake).
#include "ZarquelSaturationKernel.h"

namespace ZarquelSaturationAvx2 {

double Shape(const double* inL, const double* inR, double* outL, double* outR, int n, double drive)
{
  return ShapeBody<V4, TanhPasses>(inL, inR, outL, outR, n, drive);
}

void Tanh(const double* in, double* out, int n) { TanhBody<V4, TanhPasses>(in, out, n); }

}  // namespace ZarquelSaturationAvx2
