// The AVX-512 saturation kernel (see ZarquelSaturation.h). This file is built
// with AVX-512 (its foundation) enabled and runs only on processors that have
// it; it defines nothing inline that another file could pick up.
#include "ZarquelSaturationKernel.h"

namespace ZarquelSaturation {

double ShapeAvx512(const double* inL, const double* inR, double* outL, double* outR, int n, double drive)
{
  return ShapeBody<__m512d, TanhPasses>(inL, inR, outL, outR, n, drive);
}

void TanhAvx512(const double* in, double* out, int n) { TanhBody<__m512d, TanhPasses>(in, out, n); }

}  // namespace ZarquelSaturation
