// The radix-4 passes of the kit's transform (see KIT_FFT.cpp), written once
// over a vector of four or eight doubles and compiled by KIT_FFT.cpp for the
// portable path and by KIT_FFTAvx2.cpp and KIT_FFTAvx512.cpp for theirs.
// Internal to those sources: everything here has internal linkage.
#pragma once

#include "KIT_Simd.h"

#include <cstddef>

namespace {

// Four doubles: two SSE2 registers on the portable path, one AVX register.
// Eight: one AVX-512 register.
using KitSimd::kLanes;
using KitSimd::Load;
using KitSimd::P4;
using KitSimd::Store;
using KitSimd::V4;
using KitSimd::V8;

// One complex number per lane.
template <class V>
struct CV {
  V re, im;
};
// The four-lane vector of the passes on V: V4, or on the portable path
// (V = P4) P4 itself.
template <class V>
struct Four {
  using T = V4;
};
template <>
struct Four<P4> {
  using T = P4;
};

template <class V = V4>
KIT_INLINE CV<V> Load(const double* re, const double* im, int i)
{
  return {Load<V>(re + i), Load<V>(im + i)};
}

template <class V>
KIT_INLINE void Store(double* re, double* im, int i, const CV<V>& z)
{
  Store(re + i, z.re);
  Store(im + i, z.im);
}

template <class V>
KIT_INLINE CV<V> operator+(const CV<V>& a, const CV<V>& b)
{
  return {a.re + b.re, a.im + b.im};
}
template <class V>
KIT_INLINE CV<V> operator-(const CV<V>& a, const CV<V>& b)
{
  return {a.re - b.re, a.im - b.im};
}
// a + i b and a - i b.
template <class V>
KIT_INLINE CV<V> AddI(const CV<V>& a, const CV<V>& b)
{
  return {a.re - b.im, a.im + b.re};
}
template <class V>
KIT_INLINE CV<V> SubI(const CV<V>& a, const CV<V>& b)
{
  return {a.re + b.im, a.im - b.re};
}

// z times w, and z times w conjugated; w's parts at wr[j], wi[j].
template <class V>
KIT_INLINE CV<V> Mul(const CV<V>& z, const double* wr, const double* wi, int j)
{
  const V c = Load<V>(wr + j), s = Load<V>(wi + j);
  return {z.re * c - z.im * s, z.re * s + z.im * c};
}
template <class V>
KIT_INLINE CV<V> MulConj(const CV<V>& z, const double* wr, const double* wi, int j)
{
  const V c = Load<V>(wr + j), s = Load<V>(wi + j);
  return {z.re * c + z.im * s, z.im * c - z.re * s};
}

// Rows become columns.
KIT_INLINE void Transpose(V4& r0, V4& r1, V4& r2, V4& r3)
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
  typedef KitSimd::Ints<V4> V4I;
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

// The same for the portable path, two lanes at a time: each quarter of the
// 4x4 block is a 2x2 transpose.
KIT_INLINE void Transpose(P4& r0, P4& r1, P4& r2, P4& r3)
{
#if defined(__clang__)
  const auto low = [](KitSimd::V2 a, KitSimd::V2 b) -> KitSimd::V2 {
    return __builtin_shufflevector(a, b, 0, 2);
  };
  const auto high = [](KitSimd::V2 a, KitSimd::V2 b) -> KitSimd::V2 {
    return __builtin_shufflevector(a, b, 1, 3);
  };
#else
  typedef KitSimd::Ints<KitSimd::V2> I2;
  const auto low = [](KitSimd::V2 a, KitSimd::V2 b) { return __builtin_shuffle(a, b, I2{0, 2}); };
  const auto high = [](KitSimd::V2 a, KitSimd::V2 b) { return __builtin_shuffle(a, b, I2{1, 3}); };
#endif
  const P4 a = r0, b = r1, c = r2, d = r3;
  r0 = {low(a.lo, b.lo), low(c.lo, d.lo)};
  r1 = {high(a.lo, b.lo), high(c.lo, d.lo)};
  r2 = {low(a.hi, b.hi), low(c.hi, d.hi)};
  r3 = {high(a.hi, b.hi), high(c.hi, d.hi)};
}

// Sixteen adjacent points as four groups of four, one group per lane.
template <class G>
KIT_INLINE void LoadGroups(const double* re, const double* im, int base, CV<G> (&z)[4])
{
  for (int k = 0; k < 4; ++k) z[k] = Load<G>(re, im, base + 4 * k);
  Transpose(z[0].re, z[1].re, z[2].re, z[3].re);
  Transpose(z[0].im, z[1].im, z[2].im, z[3].im);
}

template <class G>
KIT_INLINE void StoreGroups(double* re, double* im, int base, CV<G> (&z)[4])
{
  Transpose(z[0].re, z[1].re, z[2].re, z[3].re);
  Transpose(z[0].im, z[1].im, z[2].im, z[3].im);
  for (int k = 0; k < 4; ++k) Store(re, im, base + 4 * k, z[k]);
}

inline bool OddPower(int n) { return (__builtin_ctz(static_cast<unsigned>(n)) & 1) != 0; }

// The first radix-4 pass's group spacing.
inline int TopQuarter(int n) { return OddPower(n) ? n / 8 : n / 4; }

// Twiddle table: for odd powers the radix-2 pass's n/2 factors (real parts,
// then imaginary), then per radix-4 pass with q >= 4, largest q first, six
// arrays of q: w, w^2, w^3 (real, imaginary each), w = exp(-2 pi i j / 4q).
inline size_t TwiddleCount(int n)
{
  size_t count = OddPower(n) ? n : 0;
  for (int q = TopQuarter(n); q >= 4; q /= 4) count += 6 * static_cast<size_t>(q);
  return count;
}

// The passes over whole vectors of V: a pass whose groups are narrower than
// V (q = 4 for eight lanes) takes four-lane vectors.
template <class V>
KIT_INLINE void ForwardRadix2(int n, const double* tw, const double* inRe, const double* inIm, double* re,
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
KIT_INLINE void ForwardRadix4(int n, int q, const double* tw, const double* inRe, const double* inIm,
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
KIT_INLINE void InverseRadix4(int n, int q, const double* w, double* re, double* im)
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
KIT_INLINE void InverseRadix2(int n, const double* tw, double* re, double* im)
{
  const int h = n / 2;
  for (int j = 0; j < h; j += kLanes<V>) {
    const CV<V> a = Load<V>(re, im, j), b = MulConj(Load<V>(re, im, j + h), tw, tw + h, j);
    Store(re, im, j, a + b);
    Store(re, im, j + h, a - b);
  }
}

template <class V>
KIT_INLINE void ForwardBody(int n, const double* tw, const double* inRe, const double* inIm, double* re,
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
    else ForwardRadix4<typename Four<V>::T>(n, q, tw, inRe, inIm, re, im);
    tw += 6 * q;
    inRe = re;
    inIm = im;
  }
  for (int g = 0; g < n; g += 16) {
    CV<typename Four<V>::T> z[4];
    LoadGroups(inRe, inIm, g, z);
    const auto s = z[0] + z[2], t = z[0] - z[2], u = z[1] + z[3], v = z[1] - z[3];
    z[0] = s + u;
    z[1] = s - u;
    z[2] = SubI(t, v);
    z[3] = AddI(t, v);
    StoreGroups(re, im, g, z);
  }
}

template <class V>
KIT_INLINE void InverseBody(int n, const double* tw, const double* inRe, const double* inIm, double* re,
                            double* im)
{
  for (int g = 0; g < n; g += 16) {
    CV<typename Four<V>::T> z[4];
    LoadGroups(inRe, inIm, g, z);
    const auto s = z[0] + z[1], t = z[0] - z[1], u = z[2] + z[3], v = z[2] - z[3];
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
    else InverseRadix4<typename Four<V>::T>(n, q, w, re, im);
  }
  if (OddPower(n)) InverseRadix2<V>(n, tw, re, im);
}

}  // namespace
