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
// points, first transposes 4x4 blocks to get there. The kernels are compiled
// three times and picked at run time: for the baseline instruction set, for
// AVX2 with FMA, and for AVX-512, where the passes whose groups hold eight
// points or more take eight lanes at a time.
#include "KIT_FFT.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

constexpr double kPi = 3.14159265358979323846;

#define ZQ_FFT_INLINE inline __attribute__((always_inline))

// Four doubles: two SSE2 registers on the baseline, one AVX register. Eight:
// one AVX-512 register.
typedef double V4 __attribute__((vector_size(32)));
typedef double V8 __attribute__((vector_size(64)));

template <class V>
constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(double));

template <class V = V4>
ZQ_FFT_INLINE V Load(const double* p)
{
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
ZQ_FFT_INLINE void Store(double* p, const V& v)
{
  std::memcpy(p, &v, sizeof v);
}

// One complex number per lane.
template <class V>
struct CV {
  V re, im;
};
using C4 = CV<V4>;

template <class V = V4>
ZQ_FFT_INLINE CV<V> Load(const double* re, const double* im, int i)
{
  return {Load<V>(re + i), Load<V>(im + i)};
}

template <class V>
ZQ_FFT_INLINE void Store(double* re, double* im, int i, const CV<V>& z)
{
  Store(re + i, z.re);
  Store(im + i, z.im);
}

template <class V>
ZQ_FFT_INLINE CV<V> operator+(const CV<V>& a, const CV<V>& b)
{
  return {a.re + b.re, a.im + b.im};
}
template <class V>
ZQ_FFT_INLINE CV<V> operator-(const CV<V>& a, const CV<V>& b)
{
  return {a.re - b.re, a.im - b.im};
}
// a + i b and a - i b.
template <class V>
ZQ_FFT_INLINE CV<V> AddI(const CV<V>& a, const CV<V>& b)
{
  return {a.re - b.im, a.im + b.re};
}
template <class V>
ZQ_FFT_INLINE CV<V> SubI(const CV<V>& a, const CV<V>& b)
{
  return {a.re + b.im, a.im - b.re};
}

// z times w, and z times w conjugated; w's parts at wr[j], wi[j].
template <class V>
ZQ_FFT_INLINE CV<V> Mul(const CV<V>& z, const double* wr, const double* wi, int j)
{
  const V c = Load<V>(wr + j), s = Load<V>(wi + j);
  return {z.re * c - z.im * s, z.re * s + z.im * c};
}
template <class V>
ZQ_FFT_INLINE CV<V> MulConj(const CV<V>& z, const double* wr, const double* wi, int j)
{
  const V c = Load<V>(wr + j), s = Load<V>(wi + j);
  return {z.re * c + z.im * s, z.im * c - z.re * s};
}

// Rows become columns.
ZQ_FFT_INLINE void Transpose(V4& r0, V4& r1, V4& r2, V4& r3)
{
#if defined(__clang__)
  const V4 t0 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6);
  const V4 t1 = __builtin_shufflevector(r0, r1, 1, 5, 3, 7);
  const V4 t2 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6);
  const V4 t3 = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
  r0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  r1 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  r2 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  r3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
#else
  typedef long long V4I __attribute__((vector_size(32)));
  const V4I even = {0, 4, 2, 6}, odd = {1, 5, 3, 7}, low = {0, 1, 4, 5}, high = {2, 3, 6, 7};
  const V4 t0 = __builtin_shuffle(r0, r1, even);
  const V4 t1 = __builtin_shuffle(r0, r1, odd);
  const V4 t2 = __builtin_shuffle(r2, r3, even);
  const V4 t3 = __builtin_shuffle(r2, r3, odd);
  r0 = __builtin_shuffle(t0, t2, low);
  r1 = __builtin_shuffle(t1, t3, low);
  r2 = __builtin_shuffle(t0, t2, high);
  r3 = __builtin_shuffle(t1, t3, high);
#endif
}

// Sixteen adjacent points as four groups of four, one group per lane.
ZQ_FFT_INLINE void LoadGroups(const double* re, const double* im, int base, C4 (&z)[4])
{
  for (int k = 0; k < 4; ++k) z[k] = Load(re, im, base + 4 * k);
  Transpose(z[0].re, z[1].re, z[2].re, z[3].re);
  Transpose(z[0].im, z[1].im, z[2].im, z[3].im);
}

ZQ_FFT_INLINE void StoreGroups(double* re, double* im, int base, C4 (&z)[4])
{
  Transpose(z[0].re, z[1].re, z[2].re, z[3].re);
  Transpose(z[0].im, z[1].im, z[2].im, z[3].im);
  for (int k = 0; k < 4; ++k) Store(re, im, base + 4 * k, z[k]);
}

bool OddPower(int n) { return (__builtin_ctz(static_cast<unsigned>(n)) & 1) != 0; }

// The first radix-4 pass's group spacing.
int TopQuarter(int n) { return OddPower(n) ? n / 8 : n / 4; }

// Twiddle table: for odd powers the radix-2 pass's n/2 factors (real parts,
// then imaginary), then per radix-4 pass with q >= 4, largest q first, six
// arrays of q: w, w^2, w^3 (real, imaginary each), w = exp(-2 pi i j / 4q).
size_t TwiddleCount(int n)
{
  size_t count = OddPower(n) ? n : 0;
  for (int q = TopQuarter(n); q >= 4; q /= 4) count += 6 * static_cast<size_t>(q);
  return count;
}

// The passes over whole vectors of V: a pass whose groups are narrower than
// V (q = 4 for eight lanes) takes four-lane vectors.
template <class V>
ZQ_FFT_INLINE void ForwardRadix2(int n, const double* tw, const double* inRe, const double* inIm, double* re,
                                 double* im)
{
  const int h = n / 2;
  for (int j = 0; j < h; j += kLanes<V>) {
    const CV<V> a = Load<V>(inRe, inIm, j), b = Load<V>(inRe, inIm, j + h);
    Store(re, im, j, a + b);
    Store(re, im, j + h, Mul(a - b, tw, tw + h, j));
  }
}

template <class V>
ZQ_FFT_INLINE void ForwardRadix4(int n, int q, const double* tw, const double* inRe, const double* inIm,
                                 double* re, double* im)
{
  for (int g = 0; g < n; g += 4 * q) {
    for (int j = g; j < g + q; j += kLanes<V>) {
      const CV<V> a = Load<V>(inRe, inIm, j), b = Load<V>(inRe, inIm, j + q);
      const CV<V> c = Load<V>(inRe, inIm, j + 2 * q), d = Load<V>(inRe, inIm, j + 3 * q);
      const CV<V> s = a + c, t = a - c, u = b + d, v = b - d;
      const int k = j - g;
      Store(re, im, j, s + u);
      Store(re, im, j + q, Mul(s - u, tw + 2 * q, tw + 3 * q, k));
      Store(re, im, j + 2 * q, Mul(SubI(t, v), tw, tw + q, k));
      Store(re, im, j + 3 * q, Mul(AddI(t, v), tw + 4 * q, tw + 5 * q, k));
    }
  }
}

template <class V>
ZQ_FFT_INLINE void InverseRadix4(int n, int q, const double* w, double* re, double* im)
{
  for (int g = 0; g < n; g += 4 * q) {
    for (int j = g; j < g + q; j += kLanes<V>) {
      const int k = j - g;
      const CV<V> o0 = Load<V>(re, im, j);
      const CV<V> p1 = MulConj(Load<V>(re, im, j + q), w + 2 * q, w + 3 * q, k);
      const CV<V> p2 = MulConj(Load<V>(re, im, j + 2 * q), w, w + q, k);
      const CV<V> p3 = MulConj(Load<V>(re, im, j + 3 * q), w + 4 * q, w + 5 * q, k);
      const CV<V> s = o0 + p1, t = o0 - p1, u = p2 + p3, v = p2 - p3;
      Store(re, im, j, s + u);
      Store(re, im, j + q, AddI(t, v));
      Store(re, im, j + 2 * q, s - u);
      Store(re, im, j + 3 * q, SubI(t, v));
    }
  }
}

template <class V>
ZQ_FFT_INLINE void InverseRadix2(int n, const double* tw, double* re, double* im)
{
  const int h = n / 2;
  for (int j = 0; j < h; j += kLanes<V>) {
    const CV<V> a = Load<V>(re, im, j), b = MulConj(Load<V>(re, im, j + h), tw, tw + h, j);
    Store(re, im, j, a + b);
    Store(re, im, j + h, a - b);
  }
}

template <class V>
ZQ_FFT_INLINE void ForwardBody(int n, const double* tw, const double* inRe, const double* inIm, double* re,
                               double* im)
{
  if (OddPower(n)) {
    ForwardRadix2<V>(n, tw, inRe, inIm, re, im);
    tw += n;
    inRe = re;
    inIm = im;
  }
  for (int q = TopQuarter(n); q >= 4; q /= 4) {
    if (q >= kLanes<V>) ForwardRadix4<V>(n, q, tw, inRe, inIm, re, im);
    else ForwardRadix4<V4>(n, q, tw, inRe, inIm, re, im);
    tw += 6 * q;
    inRe = re;
    inIm = im;
  }
  for (int g = 0; g < n; g += 16) {
    C4 z[4];
    LoadGroups(inRe, inIm, g, z);
    const C4 s = z[0] + z[2], t = z[0] - z[2], u = z[1] + z[3], v = z[1] - z[3];
    z[0] = s + u;
    z[1] = s - u;
    z[2] = SubI(t, v);
    z[3] = AddI(t, v);
    StoreGroups(re, im, g, z);
  }
}

template <class V>
ZQ_FFT_INLINE void InverseBody(int n, const double* tw, const double* inRe, const double* inIm, double* re,
                               double* im)
{
  for (int g = 0; g < n; g += 16) {
    C4 z[4];
    LoadGroups(inRe, inIm, g, z);
    const C4 s = z[0] + z[1], t = z[0] - z[1], u = z[2] + z[3], v = z[2] - z[3];
    z[0] = s + u;
    z[1] = AddI(t, v);
    z[2] = s - u;
    z[3] = SubI(t, v);
    StoreGroups(re, im, g, z);
  }
  const double* w = tw + TwiddleCount(n);  // walked backwards
  for (int q = 4; q <= TopQuarter(n); q *= 4) {
    w -= 6 * q;
    if (q >= kLanes<V>) InverseRadix4<V>(n, q, w, re, im);
    else InverseRadix4<V4>(n, q, w, re, im);
  }
  if (OddPower(n)) InverseRadix2<V>(n, tw, re, im);
}

void ForwardBase(int n, const double* tw, const double* inRe, const double* inIm, double* re, double* im)
{
  ForwardBody<V4>(n, tw, inRe, inIm, re, im);
}
void InverseBase(int n, const double* tw, const double* inRe, const double* inIm, double* re, double* im)
{
  InverseBody<V4>(n, tw, inRe, inIm, re, im);
}

using KernelFn = void (*)(int, const double*, const double*, const double*, double*, double*);

// ZQ_KIT_PORTABLE_ONLY: a test build of the portable kernels alone;
// ZQ_KIT_NO_AVX512: one without the AVX-512 kernels.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(ZQ_KIT_PORTABLE_ONLY)
__attribute__((target("avx2,fma"))) void ForwardAvx2(int n, const double* tw, const double* inRe,
                                                     const double* inIm, double* re, double* im)
{
  ForwardBody<V4>(n, tw, inRe, inIm, re, im);
}
__attribute__((target("avx2,fma"))) void InverseAvx2(int n, const double* tw, const double* inRe,
                                                     const double* inIm, double* re, double* im)
{
  InverseBody<V4>(n, tw, inRe, inIm, re, im);
}
__attribute__((target("avx512f,avx2,fma"))) void ForwardAvx512(int n, const double* tw, const double* inRe,
                                                               const double* inIm, double* re, double* im)
{
  ForwardBody<V8>(n, tw, inRe, inIm, re, im);
}
__attribute__((target("avx512f,avx2,fma"))) void InverseAvx512(int n, const double* tw, const double* inRe,
                                                               const double* inIm, double* re, double* im)
{
  InverseBody<V8>(n, tw, inRe, inIm, re, im);
}
bool HaveAvx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
#if defined(ZQ_KIT_NO_AVX512)
bool HaveAvx512() { return false; }
#else
bool HaveAvx512() { return HaveAvx2() && __builtin_cpu_supports("avx512f"); }
#endif
KernelFn PickForward() { return HaveAvx512() ? ForwardAvx512 : HaveAvx2() ? ForwardAvx2 : ForwardBase; }
KernelFn PickInverse() { return HaveAvx512() ? InverseAvx512 : HaveAvx2() ? InverseAvx2 : InverseBase; }
#else
KernelFn PickForward() { return ForwardBase; }
KernelFn PickInverse() { return InverseBase; }
#endif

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
  mForward = PickForward();
  mInverse = PickInverse();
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
