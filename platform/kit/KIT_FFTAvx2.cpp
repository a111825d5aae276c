// The transform's passes for AVX2 with FMA (see KIT_FFT.cpp), built for that
// instruction set (cmake/Simd.cmake).
#include "KIT_FFTKernels.h"

namespace KitFFTAvx2 {

void Forward(int n, const double* tw, const double* inRe, const double* inIm, double* re, double* im)
{
  ForwardBody<V4>(n, tw, inRe, inIm, re, im);
}

void Inverse(int n, const double* tw, const double* inRe, const double* inIm, double* re, double* im)
{
  InverseBody<V4>(n, tw, inRe, inIm, re, im);
}

}  // namespace KitFFTAvx2
