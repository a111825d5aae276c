// The AVX-512 saturation kernel (see ZarquelSaturation.h). This file is built
// with AVX-512 (its foundation) enabled and runs only on processors that have
// it; it defines nothing inline that another file could pick up.
#include "ZarquelSaturationKernel.h"

namespace ZarquelSaturation {

namespace {
auto kTanhAvx512 = [](__m512d x) { return TanhFma(x); };
}  // namespace

double ShapeAvx512(const double* inL, const double* inR, double* outL, double* outR, int n, double drive)
{
  return ShapeBody<__m512d>(inL, inR, outL, outR, n, drive, kTanhAvx512);
}

void TanhAvx512(const double* in, double* out, int n) { TanhBody<__m512d>(in, out, n, kTanhAvx512); }

}  // namespace ZarquelSaturation
