// Radix-4 transform in split arrays (see KIT_FFT.h).
//
// The forward transform is radix-2 decimation in frequency with its passes
// fused in pairs into radix-4 passes: half the trips through memory and three
// complex products per four points instead of four. The fused butterfly
// writes its two middle outputs swapped, which keeps the result in plain
// bit-reversed order; odd powers of two begin with one radix-2 pass. The
// inverse runs the same passes backwards, each conjugated and transposed, so
// it takes the bit-reversed spectrum and leaves natural order.
//
// Split real and imaginary arrays let four neighbouring butterflies share the
// four lanes of a vector. Only the last pass, whose groups are four adjacent
// points, first transposes 4x4 blocks to get there. The passes
// (KIT_FFTKernels.h) are compiled for each path of the kit (KIT_Simd.h) and
// picked when a transform is made: on AVX-512 the passes whose groups hold
// eight points or more take eight lanes at a time.
#include "KIT_FFT.h"

#include "KIT_FFTKernels.h"

#include <cmath>
#include <stdexcept>

// Defined in KIT_FFTAvx2.cpp and KIT_FFTAvx512.cpp, each built for its
// instruction set.
namespace KitFFTAvx2 {
void Forward(int n, const double* tw, const double* inRe, const double* inIm, double* re, double* im);
void Inverse(int n, const double* tw, const double* inRe, const double* inIm, double* re, double* im);
}  // namespace KitFFTAvx2
namespace KitFFTAvx512 {
void Forward(int n, const double* tw, const double* inRe, const double* inIm, double* re, double* im);
void Inverse(int n, const double* tw, const double* inRe, const double* inIm, double* re, double* im);
}  // namespace KitFFTAvx512

namespace {

constexpr double kPi = 3.14159265358979323846;

void ForwardBase(int n, const double* tw, const double* inRe, const double* inIm, double* re, double* im)
{
  ForwardBody<P4>(n, tw, inRe, inIm, re, im);
}
void InverseBase(int n, const double* tw, const double* inRe, const double* inIm, double* re, double* im)
{
  InverseBody<P4>(n, tw, inRe, inIm, re, im);
}

// exp(-2 pi i m / n).
void Twiddle(int m, int n, double& re, double& im)
{
  const double a = 2.0 * kPi * static_cast<double>(m) / static_cast<double>(n);
  re = std::cos(a);
  im = -std::sin(a);
}

}  // namespace

KIT_FFT::KIT_FFT(int size)
{
  if (size < kMinSize || size > kMaxSize || (size & (size - 1)) != 0)
    throw std::invalid_argument("KIT_FFT: size must be a power of two in range");
  mSize = size;
  mLog2 = __builtin_ctz(static_cast<unsigned>(size));
  mTwiddles.resize(TwiddleCount(size));
  double* tw = mTwiddles.data();
  if (OddPower(size)) {
    const int h = size / 2;
    for (int j = 0; j < h; ++j) Twiddle(j, size, tw[j], tw[h + j]);
    tw += size;
  }
  for (int q = TopQuarter(size); q >= 4; q /= 4) {
    for (int j = 0; j < q; ++j) {
      Twiddle(j, 4 * q, tw[j], tw[q + j]);
      Twiddle(2 * j, 4 * q, tw[2 * q + j], tw[3 * q + j]);
      Twiddle(3 * j, 4 * q, tw[4 * q + j], tw[5 * q + j]);
    }
    tw += 6 * q;
  }
  mForward = KIT_SIMD_FOR(KitSimd::Best(), ForwardBase, KitFFTAvx2::Forward, KitFFTAvx512::Forward);
  mInverse = KIT_SIMD_FOR(KitSimd::Best(), InverseBase, KitFFTAvx2::Inverse, KitFFTAvx512::Inverse);
}

int KIT_FFT::BinAt(int p) const
{
  int bin = 0;
  for (int b = 0; b < mLog2; ++b, p >>= 1) bin = (bin << 1) | (p & 1);
  return bin;
}

void KIT_FFT::Forward(const double* inRe, const double* inIm, double* outRe, double* outIm) const
{
  mForward(mSize, mTwiddles.data(), inRe, inIm, outRe, outIm);
}

void KIT_FFT::Inverse(const double* inRe, const double* inIm, double* outRe, double* outIm) const
{
  mInverse(mSize, mTwiddles.data(), inRe, inIm, outRe, outIm);
}
