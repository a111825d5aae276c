// The body of the saturation kernel (see ZarquelSaturation.h), written once
// over a vector type of W doubles and a vector tanh (the kernel's own, below,
// where the build has fused multiply-add), and compiled by each
// kernel's source for its own instruction set. Internal to those sources:
// everything here has internal linkage, so the two builds never mix.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#include "ZarquelTanhCoefficients.inc"

#define ZQ_SAT_INLINE inline __attribute__((always_inline))

template <class V>
struct Lanes {
  static constexpr int kW = static_cast<int>(sizeof(V) / sizeof(double));
  typedef long long VI __attribute__((vector_size(sizeof(V))));
  typedef unsigned long long VU __attribute__((vector_size(sizeof(V))));  // bits that wrap

  static ZQ_SAT_INLINE V Splat(double x)
  {
    V v;
    for (int k = 0; k < kW; ++k) v[k] = x;
    return v;
  }
  static ZQ_SAT_INLINE V Load(const double* p)
  {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  }
  static ZQ_SAT_INLINE void Store(double* p, V v) { __builtin_memcpy(p, &v, sizeof v); }
  static ZQ_SAT_INLINE V Abs(V v) { return (V)((VI)v & ~(VI)Splat(-0.0)); }
  // The larger of peak and s; peak where s is not a number.
  static ZQ_SAT_INLINE V Max(V peak, V s)
  {
    const VI take = (VI)(s > peak);
    return (V)(((VI)s & take) | ((VI)peak & ~take));
  }
};

// a * b + c with one rounding, on the builds that have the instruction.
#if defined(__FMA__)
inline __attribute__((always_inline)) __m256d Fma(__m256d a, __m256d b, __m256d c)
{
  return _mm256_fmadd_pd(a, b, c);
}
#endif
#if defined(__AVX512F__)
inline __attribute__((always_inline)) __m512d Fma(__m512d a, __m512d b, __m512d c)
{
  return _mm512_fmadd_pd(a, b, c);
}
#endif

// The polynomial with coefficients c[From..] (lowest degree first) at x,
// given x^2, in two interleaved halves (even and odd degrees), which halves
// the chain of dependent steps.
template <int From, class V, int N>
ZQ_SAT_INLINE V SplitHorner(V x, V x2, const double (&c)[N])
{
  typedef Lanes<V> L;
  static_assert(N - From >= 2, "a polynomial of degree one at least");
  constexpr int topEven = From + ((N - From - 1) & ~1), topOdd = From + ((N - From - 2) | 1);
  V even = L::Splat(c[topEven]);
  V odd = L::Splat(c[topOdd]);
#pragma GCC unroll 16
  for (int i = topEven - 2; i >= From; i -= 2) even = Fma(even, x2, L::Splat(c[i]));
#pragma GCC unroll 16
  for (int i = topOdd - 2; i >= From + 1; i -= 2) odd = Fma(odd, x2, L::Splat(c[i]));
  return Fma(odd, x, even);
}

// tanh within 0.7 ulp of the true value (measured: 0.68), for the builds
// with fused multiply-add. On a = |x|, the sign put back at the end, so
// tanh(-x) = -tanh(x) and tanh(-0) = -0; both ways are computed on every
// lane and one is taken, so the cost does not depend on the signal.
// - a < 0.55: a + a^3 P(a^2). P's error, weighted by a^2 as it reaches the
//   result, is under 2^-57 of it. a^3 is rounded once (the low part of a^2
//   comes from an fma) and P once (its constant term added last); a^3 P is
//   at most 0.1 of a, so with the result's ulp half a's near 0.55 these add
//   at most 0.2 ulp to the final rounding's 0.5. Below 2^-27 the result is
//   x itself, and both ways compute on zero instead, so no arithmetic ever
//   meets a subnormal number.
// - Otherwise 1 - 2/(E + 1), E = e^(2a): 2a = k ln2 + r, r = rh + rl with rh
//   exact, e^r = 1 + r + r^2 Q(r) kept as two non-overlapping doubles, so E
//   carries a relative error under 2^-55. E + 1 in two parts, the quotient
//   corrected by its exact fma residual, 1 - q in two parts: an error e in E
//   moves the result (at least 0.5, ulp 2^-53) by under e/2, so the result
//   is within 0.5 + 0.06 ulp. a is clamped at 20, where the result is 1.
// Not a number gives not a number (it takes the second way and stays one).
template <class V>
ZQ_SAT_INLINE V TanhFma(V x)
{
  typedef Lanes<V> L;
  typedef typename L::VI VI;
  typedef typename L::VU VU;
  const V one = L::Splat(1.0);
  const V a = L::Abs(x);

  const VI tiny = (VI)(a < 0x1p-27);
  const V s = (V)((VI)a & ~tiny);
  const V z = s * s;
  const V a3 = Fma(s, z, s * Fma(s, s, -z));  // a^3 rounded once, not twice
  // The constant term added last, the one rounding of P that counts.
  const V p = Fma(SplitHorner<1>(z, z * z, kTanhSmall), z, L::Splat(kTanhSmall[0]));
  const V small = Fma(a3, p, s);  // 0 where a is tiny: a is put in below

  const VI huge = (VI)(a > 20.0);
  const V c = (V)(((VI)L::Splat(20.0) & huge) | ((VI)s & ~huge));
  const V t = c + c;
  const V shifter = L::Splat(0x1.8p52);  // k in the low bits of kb
  const V kb = Fma(c, L::Splat(0x1.71547652b82fep1), shifter);
  const V k = kb - shifter;
  const V rh = Fma(k, L::Splat(-0x1.62e42fefa39efp-1), t);  // exact
  const V rl = k * L::Splat(-0x1.abc9e3b39803fp-56);
  const V r = rh + rl;
  const V r2 = r * r;
  const V tail = Fma(r2, SplitHorner<0>(r, r2, kExpTail), rl);
  const V sh = one + rh;
  const V ph = sh + tail;  // e^r = ph + pl, the two parts not overlapping
  const V pl = ((sh - ph) + tail) + ((one - sh) + rh);
  // Times 2^k by adding k to the exponents: ph is near 1, and pl is tiny or
  // zero, which becomes a number too small to matter.
  const VU shift = (VU)kb << 52;
  const V eh = (V)((VU)ph + shift);
  const V dh = Fma(ph, (V)((VU)one + shift), one);  // eh + 1, sooner
  const V dl = ((eh - dh) + one) + (V)((VU)pl + shift);
  const V u0 = one / dh;
  const V w = u0 + u0;  // 2/dh
  const V h = one - w;
  // 1 - 2/(dh + dl) = h + (1 - h - w) - (2/(dh + dl) - w)
  const V large = h + Fma(-w, Fma(-u0, dl, Fma(-u0, dh, one)), (one - h) - w);

  const VI isSmall = (VI)(a < 0.55);
  const V y = (V)(((VI)small & isSmall) | ((VI)large & ~isSmall));
  // The sign, and where a is tiny the whole of x, put in by bits.
  return (V)((VI)y | ((VI)x & ((VI)L::Splat(-0.0) | tiny)));
}

// The stages run over a chunk of both channels one step at a time, not one
// vector through all steps: a tanh is a long chain of dependent operations,
// and a loop of independent ones lets the processor overlap them. The chunk
// keeps the steps' data in the first-level cache.
constexpr int kChunk = 256;  // samples per channel

template <class V>
ZQ_SAT_INLINE V SoftLimitOne(V x)
{
  const V t = 0.30000001 * x;
  return (3.333333222222226 * t) / (0.25 * t * t + 1.0);
}

template <class V>
ZQ_SAT_INLINE V SoftLimitTwo(V x)
{
  const V t = 0.60000001 * x;
  return (1.6666666388888893 * t) / (0.25 * t * t + 1.0);
}

// The steps over whole vectors: `in` to `out`, which may be the same range.
template <class V, class TanhFn>
ZQ_SAT_INLINE void ShapeVectors(const double* inL, const double* inR, double* outL, double* outR, int n, V d,
                                V makeUp, V& peak, TanhFn tanhv)
{
  typedef Lanes<V> L;
  constexpr int W = L::kW;
  for (int i = 0; i < n; i += W) {
    L::Store(outL + i, tanhv(d * L::Load(inL + i)));
    L::Store(outR + i, tanhv(d * L::Load(inR + i)));
  }
  for (int i = 0; i < n; i += W) {
    L::Store(outL + i, tanhv(d * SoftLimitOne(L::Load(outL + i))));
    L::Store(outR + i, tanhv(d * SoftLimitOne(L::Load(outR + i))));
  }
  for (int i = 0; i < n; i += W) {
    const V l = SoftLimitTwo(L::Load(outL + i));
    const V r = SoftLimitTwo(L::Load(outR + i));
    peak = L::Max(peak, L::Abs(l + r));
    L::Store(outL + i, l / makeUp);
    L::Store(outR + i, r / makeUp);
  }
}

template <class V, class TanhFn>
double ShapeBody(const double* inL, const double* inR, double* outL, double* outR, int n, double drive,
                 TanhFn tanhv)
{
  typedef Lanes<V> L;
  constexpr int W = L::kW;
  const V d = L::Splat(drive);
  const V makeUp = L::Splat(0.8 * drive);
  V peak = L::Splat(0.0);
  const int whole = n / W * W;
  for (int at = 0; at < whole; at += kChunk) {
    const int c = whole - at < kChunk ? whole - at : kChunk;
    ShapeVectors(inL + at, inR + at, outL + at, outR + at, c, d, makeUp, peak, tanhv);
  }
  if (whole < n) {
    // The last few samples in one vector padded with silence, which never
    // counts towards the peak.
    double l[W] = {}, r[W] = {};
    for (int k = 0; k < n - whole; ++k) {
      l[k] = inL[whole + k];
      r[k] = inR[whole + k];
    }
    ShapeVectors(l, r, l, r, W, d, makeUp, peak, tanhv);
    for (int k = 0; k < n - whole; ++k) {
      outL[whole + k] = l[k];
      outR[whole + k] = r[k];
    }
  }
  double p = 0.0;
  for (int k = 0; k < W; ++k)
    if (peak[k] > p) p = peak[k];
  return p;
}

template <class V, class TanhFn>
void TanhBody(const double* in, double* out, int n, TanhFn tanhv)
{
  typedef Lanes<V> L;
  constexpr int W = L::kW;
  int i = 0;
  for (; i + W <= n; i += W) L::Store(out + i, tanhv(L::Load(in + i)));
  if (i < n) {
    double x[W] = {};
    for (int k = 0; k < n - i; ++k) x[k] = in[i + k];
    L::Store(x, tanhv(L::Load(x)));
    for (int k = 0; k < n - i; ++k) out[i + k] = x[k];
  }
}

}  // namespace
