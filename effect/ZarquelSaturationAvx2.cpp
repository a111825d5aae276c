// The AVX2 saturation kernel (see ZarquelSaturation.h). This file is built
// with AVX2 and FMA enabled and runs only on processors that have them; it
// defines nothing inline that another file could pick up.
#include "ZarquelSaturationKernel.h"

namespace ZarquelSaturation {

namespace {
auto kTanhAvx2 = [](__m256d x) { return TanhFma(x); };
}  // namespace

double ShapeAvx2(const double* inL, const double* inR, double* outL, double* outR, int n, double drive)
{
  return ShapeBody<__m256d>(inL, inR, outL, outR, n, drive, kTanhAvx2);
}

void TanhAvx2(const double* in, double* out, int n) { TanhBody<__m256d>(in, out, n, kTanhAvx2); }

}  // namespace ZarquelSaturation
