// The convolution engine's inner loops for AVX2 with FMA (see
// KIT_ConvolutionKernels.h for the direct loop's shape), built for that
// instruction set (cmake/Simd.cmake).
#include "KIT_ConvolutionKernels.h"

namespace KitConvolutionAvx2 {

void Direct(const double* taps, const double* hist, double* y, int n)
{
  DirectBody<KitSimd::V4, 8, 1>(taps, hist, y, n);
}

void Mac(double* accRe, double* accIm, const double* const* xr, const double* const* xi, const double* hr,
         const double* hi, int parts, int bins, int stride)
{
  MacBody<KitSimd::V4>(accRe, accIm, xr, xi, hr, hi, parts, bins, stride);
}

}  // namespace KitConvolutionAvx2
