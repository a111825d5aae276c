// The kit's fast Fourier transform: complex, double precision, power-of-two
// sizes, real and imaginary parts in separate arrays. It serves fast
// convolution, so the forward transform leaves its spectrum in bit-reversed
// order and the inverse takes it in that order: neither pays for reordering,
// and a product of two spectra works bin by bin whatever the order.
//
//   KIT_FFT fft(128);                   // set-up code: allocates its tables
//   fft.Forward(xr, xi, Xr, Xi);        // X at position p = bin BinAt(p) of
//                                       //   sum x[n] exp(-2 pi i n k / N)
//   fft.Inverse(Xr, Xi, yr, yi);        // y = N * x: not normalised
//
// Threading: the constructor allocates and belongs to set-up code. Forward and
// Inverse only read the object: no allocation, no lock, no system call, and
// several threads may use one object at once on arrays of their own.
#pragma once

#include <vector>

class KIT_FFT {
public:
  static constexpr int kMinSize = 16;
  static constexpr int kMaxSize = 1 << 16;

  // size: a power of two in [kMinSize, kMaxSize]; otherwise throws
  // std::invalid_argument. Throws std::bad_alloc when the tables cannot be
  // allocated.
  explicit KIT_FFT(int size);

  int GetSize() const { return mSize; }

  // The frequency bin held at spectrum position p: p with its bits reversed.
  int BinAt(int p) const;

  // Arrays of GetSize() doubles. The output may be the input (in place);
  // otherwise the two must not overlap.
  void Forward(const double* inRe, const double* inIm, double* outRe, double* outIm) const;
  void Inverse(const double* inRe, const double* inIm, double* outRe, double* outIm) const;

private:
  int mSize = 0;
  int mLog2 = 0;
  // Per pass, in forward order: the twiddle factors as split arrays.
  std::vector<double> mTwiddles;
  using Kernel = void (*)(int size, const double* tw, const double* inRe, const double* inIm, double* outRe,
                          double* outIm);
  Kernel mForward = nullptr;
  Kernel mInverse = nullptr;
};
