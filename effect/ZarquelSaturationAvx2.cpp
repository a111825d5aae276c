// The AVX2 saturation kernel (see ZarquelSaturation.h). This file is built
// with AVX2 and FMA enabled and runs only on processors that have them; it
// defines nothing inline that another file could pick up.
#include "ZarquelSaturationKernel.h"

namespace ZarquelSaturation {

double ShapeAvx2(const double* inL, const double* inR, double* outL, double* outR, int n, double drive)
{
  return ShapeBody<__m256d, TanhPasses>(inL, inR, outL, outR, n, drive);
}

void TanhAvx2(const double* in, double* out, int n) { TanhBody<__m256d, TanhPasses>(in, out, n); }

}  // namespace ZarquelSaturation
