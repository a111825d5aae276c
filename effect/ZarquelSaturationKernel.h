// The body of the saturation kernel (see ZarquelSaturation.h), written once
// over a vector of W doubles (KIT_Simd.h) and compiled by each kernel's
// source for its own path: ZarquelSaturation.cpp for the portable one,
// ZarquelSaturationAvx2.cpp and ZarquelSaturationAvx512.cpp for theirs.
// Internal to those sources: everything here has internal linkage, so the
// builds never mix.
#pragma once

#include "KIT_Simd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#include "ZarquelTanhCoefficients.inc"

using KitSimd::V2;
using KitSimd::V4;
using KitSimd::V8;

template <class V>
struct Lanes {
  static constexpr int kW = KitSimd::kLanes<V>;
  typedef KitSimd::Ints<V> VI;
  typedef KitSimd::Bits<V> VU;  // bits that wrap

  static KIT_INLINE V Splat(double x) { return KitSimd::Splat<V>(x); }
  static KIT_INLINE V Load(const double* p) { return KitSimd::Load<V>(p); }
  static KIT_INLINE void Store(double* p, V v) { KitSimd::Store(p, v); }
  static KIT_INLINE V Abs(V v) { return (V)((VI)v & ~(VI)Splat(-0.0)); }
  // The larger of peak and s; peak where s is not a number.
  static KIT_INLINE V Max(V peak, V s)
  {
    const VI take = (VI)(s > peak);
    return (V)(((VI)s & take) | ((VI)peak & ~take));
  }
};

// a * b + c: with one rounding on the builds that have fused multiply-add
// (AVX2 and AVX-512), with two on the portable one, which uses it only
// where the analysis below allows two.
#if defined(__FMA__)
KIT_INLINE V4 MulAdd(V4 a, V4 b, V4 c) { return (V4)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c); }
#if defined(__AVX512F__)
KIT_INLINE V8 MulAdd(V8 a, V8 b, V8 c) { return (V8)_mm512_fmadd_pd((__m512d)a, (__m512d)b, (__m512d)c); }
#endif

// a * b - p exactly, where p is a * b rounded.
template <class V>
KIT_INLINE V ProductError(V a, V b, V p)
{
  return MulAdd(a, b, -p);
}
#else
template <class V>
KIT_INLINE V MulAdd(V a, V b, V c)
{
  return a * b + c;
}

// a * b - p exactly, where p is a * b rounded: each factor split into two
// halves of 26 bits (Veltkamp), whose products are exact (Dekker).
template <class V>
KIT_INLINE void Split(V a, V& hi, V& lo)
{
  const V t = a * KitSimd::Splat<V>(0x1p27 + 1.0);
  hi = t - (t - a);
  lo = a - hi;
}

// The same with a already split.
template <class V>
KIT_INLINE V ProductError(V ah, V al, V b, V p)
{
  V bh, bl;
  Split(b, bh, bl);
  return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

template <class V>
KIT_INLINE V ProductError(V a, V b, V p)
{
  V ah, al;
  Split(a, ah, al);
  return ProductError(ah, al, b, p);
}
#endif

// a * b + c rounded once, where c and a * b nearly cancel (c + (a * b
// rounded) is exact): a residual, or a reduction by a multiple of a
// constant.
template <class V>
KIT_INLINE V MulAddExact(V a, V b, V c)
{
#if defined(__FMA__)
  return MulAdd(a, b, c);
#else
  const V p = a * b;
  return (c + p) + ProductError(a, b, p);
#endif
}

// n * b + c rounded once, where c and n * b nearly cancel and n is a whole
// number under 2^26 (or not a number): MulAddExact, the same bits, where
// the portable build needs no split of n (its halves are n and 0, whose
// products add nothing).
template <class V>
KIT_INLINE V MulAddExactWhole(V n, V b, V c)
{
#if defined(__FMA__)
  return MulAdd(n, b, c);
#else
  const V p = n * b;
  V bh, bl;
  Split(b, bh, bl);
  return (c + p) + ((n * bh - p) + n * bl);
#endif
}

// NaN-keeping clamp of a to [lo, hi]: min and max return their second
// operand where either is not a number.
#if defined(__AVX512F__)
KIT_INLINE V8 Clamp(V8 a, V8 lo, V8 hi)
{
  // The plain forms warn on GCC 12.
  return (V8)_mm512_maskz_min_pd(0xff, (__m512d)hi, _mm512_maskz_max_pd(0xff, (__m512d)lo, (__m512d)a));
}
#endif
#if defined(__AVX2__)
KIT_INLINE V4 Clamp(V4 a, V4 lo, V4 hi)
{
  return (V4)_mm256_min_pd((__m256d)hi, _mm256_max_pd((__m256d)lo, (__m256d)a));
}
#endif
// The portable one: the same choices, lane by lane.
KIT_INLINE V2 Clamp(V2 a, V2 lo, V2 hi)
{
  typedef KitSimd::Ints<V2> VI;
  const VI below = (VI)(a < lo), above = (VI)(a > hi);
  a = (V2)(((VI)lo & below) | ((VI)a & ~below));
  return (V2)(((VI)hi & above) | ((VI)a & ~above));
}

// 2^(j/16) = hi + lo on each lane, j in the low four bits of the lane's
// bits: `nb` is the vector and `nbStored` the same in memory.
#if defined(__AVX512F__)
template <int Part, int From>
KIT_INLINE __m512d Exp2Column()
{
  const auto& t = kExp2Sixteenth;
  return _mm512_setr_pd(t[From][Part], t[From + 1][Part], t[From + 2][Part], t[From + 3][Part],
                        t[From + 4][Part], t[From + 5][Part], t[From + 6][Part], t[From + 7][Part]);
}

KIT_INLINE void Exp2Sixteenth(V8 nb, const double*, V8& hi, V8& lo)
{
  const __m512i j = _mm512_castpd_si512((__m512d)nb);
  hi = (V8)_mm512_permutex2var_pd(Exp2Column<0, 0>(), j, Exp2Column<0, 8>());
  lo = (V8)_mm512_permutex2var_pd(Exp2Column<1, 0>(), j, Exp2Column<1, 8>());
}
#endif
// 2^(n/16) = hi + lo on each lane, n in the low bits of the lane's bits
// (`nb`, and `nbStored` in memory as StoredIndex keeps it), for every n
// the reduction gives (n <= 923, as a <= 20). The two- and four-lane
// builds look it up in the table of sixteenths already multiplied by
// 2^(n div 16): products by powers of two, so exactly what the AVX-512
// build computes from the small table in its registers. The loads cost
// them less than the shifts and products of the scale. 1024 entries, so
// that the index is a mask of the bits (any, where a lane is not a number).
struct Exp2Table {
  double t[1024][2];
};

constexpr Exp2Table MakeExp2Table()
{
  Exp2Table e{};
  double scale = 1.0;
  for (int n = 0; n < 1024; ++n) {
    if (n > 0 && n % 16 == 0) scale *= 2.0;
    e.t[n][0] = kExp2Sixteenth[n % 16][0] * scale;
    e.t[n][1] = kExp2Sixteenth[n % 16][1] * scale;
  }
  return e;
}

constexpr Exp2Table kExp2 = MakeExp2Table();

#if !defined(__FMA__)
// The portable build's product m ph, exact in two parts, splits m: its
// halves (Split), from a table as well, saving the split of every value.
// Halves of the products by powers of two are the products of the halves.
constexpr Exp2Table MakeExp2Halves()
{
  Exp2Table e{};
  for (int n = 0; n < 1024; ++n) {
    const double a = kExp2.t[n][0];
    const double t = a * (0x1p27 + 1.0);
    e.t[n][0] = t - (t - a);
    e.t[n][1] = a - e.t[n][0];
  }
  return e;
}

constexpr Exp2Table kExp2Halves = MakeExp2Halves();

// m ph - mp exactly, m the high part of 2^(n/16) (Exp2Power).
KIT_INLINE V2 Exp2ProductError(V2 m, const double* nbStored, V2 ph, V2 mp)
{
  (void)m;
  unsigned long long j[2];
  __builtin_memcpy(j, nbStored, sizeof j);
  const auto& t = kExp2Halves.t;
  return ProductError(V2{t[j[0] & 1023][0], t[j[1] & 1023][0]}, V2{t[j[0] & 1023][1], t[j[1] & 1023][1]}, ph,
                      mp);
}
#else
template <class V>
KIT_INLINE V Exp2ProductError(V m, const double*, V ph, V mp)
{
  return ProductError(m, ph, mp);
}
#endif

// What the first pass keeps of nb for Exp2Power's `nbStored`: nb itself,
// or on the four-lane build each lane's byte offset into the table, made
// there for four lanes at once rather than lane by lane in the lookup.
template <class V>
KIT_INLINE V StoredIndex(V nb)
{
  return nb;
}
#if defined(__AVX2__) && !defined(__AVX512F__)
KIT_INLINE V4 StoredIndex(V4 nb)
{
  typedef Lanes<V4>::VU VU;
  return (V4)(((VU)nb & 1023) * sizeof kExp2.t[0]);
}
#endif
#if defined(__AVX2__)
// Four pairs loaded by offset (StoredIndex) and transposed: cheaper than
// two gathers.
KIT_INLINE void Exp2Power(V4, const double* nbStored, V4& hi, V4& lo)
{
  unsigned long long j[4];
  __builtin_memcpy(j, nbStored, sizeof j);
  const char* base = reinterpret_cast<const char*>(&kExp2.t[0][0]);
  const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd((const double*)(base + j[0]))),
                                         _mm_loadu_pd((const double*)(base + j[2])), 1);
  const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd((const double*)(base + j[1]))),
                                         _mm_loadu_pd((const double*)(base + j[3])), 1);
  hi = (V4)_mm256_unpacklo_pd(a, b);
  lo = (V4)_mm256_unpackhi_pd(a, b);
}
#endif
// The portable one: the two pairs loaded by index.
KIT_INLINE void Exp2Power(V2, const double* nbStored, V2& hi, V2& lo)
{
  unsigned long long j[2];
  __builtin_memcpy(j, nbStored, sizeof j);
  const auto& t = kExp2.t;
  hi = V2{t[j[0] & 1023][0], t[j[1] & 1023][0]};
  lo = V2{t[j[0] & 1023][1], t[j[1] & 1023][1]};
}
#if defined(__AVX512F__)
// From the sixteenths in registers, times 2^(n div 16) exactly.
KIT_INLINE void Exp2Power(V8 nb, const double* nbStored, V8& hi, V8& lo)
{
  typedef Lanes<V8>::VU VU;
  Exp2Sixteenth(nb, nbStored, hi, lo);
  const V8 scale = (V8)((VU)Lanes<V8>::Splat(1.0) + (((VU)nb >> 4) << 52));  // 2^(n div 16)
  hi = hi * scale;
  lo = lo * scale;
}
#endif

// tanh within 0.6 ulp of the true value (measured: 0.52), on every path,
// one way for every lane: on a = |x|, the sign put
// back at the end (so tanh(-x) = -tanh(x) and tanh(-0) = -0),
// tanh(a) = (F - 1)/(F + 1) with F = e^(2a) carried in two doubles.
// - 2a = n ln2/16 + r, ln2/16 in two parts: rh is exact, |rh| <= ln2/32, and
//   rl is under 2^-49. F = 2^(n/16) e^r, 2^(j/16) from a table of 16 in two
//   parts (within 2^-106), times 2^(n div 16) exactly (Exp2Power: in
//   registers or, already multiplied, from a larger table).
// - e^r - 1 = rh + tail, tail = rl (1 + rh) + rh^2 Q(rh). Q's error and the
//   roundings in tail are each under 2^-58 of r as they reach e^r - 1; the
//   rl rh^2/2 left out is under 2^-65 of F - 1.
// - F = m (1 + ph + pl) + ml e^r with ph + pl = rh + tail exactly: m + m ph
//   is summed exactly (the product's error exact: ProductError), and the low part, within
//   2 ulp of the high one, carries errors under 2^-60 of F.
// - F - 1 and F + 1 are exact sums of the parts, as F >= 1. Where F is near
//   1 the subtraction is exact and F - 1 = ph + pl as the parts hold it, so
//   its relative error is that of e^r - 1 (n = 0, F - 1 about r) or under
//   2^-57 (elsewhere F - 1 >= 2^(1/32) - 1).
// - The quotient q0 = (F - 1)(1/(F + 1)) is corrected by its residual
//   (exact: MulAddExact) and the low parts, so the result is rounded once from a
//   value within about 2^-57 of the true one: within 0.5 + 0.1 ulp.
// a is clamped to [2^-27, 20]: past 20 the result is 1, and below 2^-27 it
// is x itself, put back by bits, so no arithmetic ever meets a subnormal
// number. Not a number passes through every step and stays one. Without
// fused multiply-add (the portable path) the exact steps split their
// products (ProductError), and the others round twice: in n, which may
// then land one off at a midpoint (|rh| stays within the polynomial's
// range), and in terms already under 2^-50 of the result. The splits are
// the portable path's main cost, so it spares those it can: n is whole and
// short (MulAddExactWhole), and m's halves come from a table
// (Exp2ProductError); the same bits either way. The three functions are
// the three passes of TanhPasses below.
template <class V>
KIT_INLINE void TanhReduce(V x, V& rh, V& tail, V& nb)
{
  typedef Lanes<V> L;
  const V c = Clamp(L::Abs(x), L::Splat(0x1p-27), L::Splat(20.0));
  const V shifter = L::Splat(0x1.8p52);  // n in the low bits of nb
  nb = MulAdd(c, L::Splat(0x1.71547652b82fep+5), shifter);
  const V n = nb - shifter;
  rh = MulAddExactWhole(n, L::Splat(-kLn2Sixteenth[0]), c + c);  // exact
  const V rl = n * L::Splat(-kLn2Sixteenth[1]);
  // Q in pairs of terms, which shortens the chain of dependent steps.
  const V r2 = rh * rh;
  const V low = MulAdd(r2, MulAdd(rh, L::Splat(kExpTail[1]), L::Splat(kExpTail[0])), MulAdd(rh, rl, rl));
  const V high = MulAdd(r2, MulAdd(rh, L::Splat(kExpTail[5]), L::Splat(kExpTail[4])),
                        MulAdd(rh, L::Splat(kExpTail[3]), L::Splat(kExpTail[2])));
  tail = MulAdd(r2 * r2, high, low);
}

template <class V>
KIT_INLINE void TanhPower(V rh, V tail, V nb, const double* nbStored, V& fh, V& fl)
{
  V m, ml;
  Exp2Power(nb, nbStored, m, ml);
  const V ph = rh + tail;
  const V pl = (rh - ph) + tail;
  const V mp = m * ph;
  fh = m + mp;
  fl = ((m - fh) + mp) + (Exp2ProductError(m, nbStored, ph, mp) + MulAdd(m, pl, MulAdd(ml, rh, ml)));
}

template <class V>
KIT_INLINE V TanhQuotient(V x, V fh, V fl)
{
  typedef Lanes<V> L;
  typedef typename L::VI VI;
  const V one = L::Splat(1.0);
  const V nh = fh - one;
  const V nl = ((fh - nh) - one) + fl;
  const V dh = fh + one;
  const V dl = ((fh - dh) + one) + fl;
  const V u = one / dh;
  const V q0 = nh * u;
  const V y = MulAdd(MulAddExact(-q0, dh, nh) + MulAdd(-q0, dl, nl), u, q0);
  // The sign, and where a is tiny the whole of x, put in by bits.
  const VI keep = (VI)L::Splat(-0.0) | (VI)(L::Abs(x) < 0x1p-27);
  return (V)(((VI)x & keep) | ((VI)y & ~keep));
}

// Samples per channel that the stages take at a time: the steps' data stays
// in the first-level cache.
constexpr int kChunk = 256;

// The kernel's own tanh over up to kChunk values: dst[i] = tanh(arg(src[i]))
// (dst may be src; n a multiple of the width). Its three steps run as three
// loops over the values, not one vector through all steps: a tanh is a long
// chain of dependent operations, and the processor overlaps only as many of
// them as its window holds; three short chains, each loop's vectors
// independent, keep more of them in flight. The steps hand over through the
// first-level cache.
struct TanhPasses {
  template <class V, class Arg>
  static KIT_INLINE void Run(const double* src, double* dst, int n, Arg arg)
  {
    typedef Lanes<V> L;
    constexpr int W = L::kW;
    alignas(64) double a[kChunk], b[kChunk], nb[kChunk];
    for (int i = 0; i < n; i += W) {
      const V x = arg(L::Load(src + i));
      L::Store(dst + i, x);
      V rh, tail, k;
      TanhReduce(x, rh, tail, k);
      L::Store(a + i, rh);
      L::Store(b + i, tail);
      L::Store(nb + i, StoredIndex(k));
    }
    for (int i = 0; i < n; i += W) {
      V fh, fl;
      TanhPower(L::Load(a + i), L::Load(b + i), L::Load(nb + i), nb + i, fh, fl);
      L::Store(a + i, fh);
      L::Store(b + i, fl);
    }
    for (int i = 0; i < n; i += W)
      L::Store(dst + i, TanhQuotient(L::Load(dst + i), L::Load(a + i), L::Load(b + i)));
  }
};

template <class V>
KIT_INLINE V SoftLimitOne(V x)
{
  const V t = 0.30000001 * x;
  return (3.333333222222226 * t) / (0.25 * t * t + 1.0);
}

template <class V>
KIT_INLINE V SoftLimitTwo(V x)
{
  const V t = 0.60000001 * x;
  return (1.6666666388888893 * t) / (0.25 * t * t + 1.0);
}

// The steps over whole vectors: `in` to `out`, which may be the same range.
// Tanh::Run(src, dst, n, arg) sets dst[i] = tanh(arg(src[i])) for up to
// kChunk values. Each step runs over the chunk before the next: a loop of
// independent operations lets the processor overlap them.
template <class V, class Tanh>
KIT_INLINE void ShapeVectors(const double* inL, const double* inR, double* outL, double* outR, int n, V d,
                             V makeUp, V& peak)
{
  typedef Lanes<V> L;
  constexpr int W = L::kW;
  const auto drive = [d](V x) { return d * x; };
  const auto driveLimited = [d](V x) { return d * SoftLimitOne(x); };
  Tanh::template Run<V>(inL, outL, n, drive);
  Tanh::template Run<V>(inR, outR, n, drive);
  Tanh::template Run<V>(outL, outL, n, driveLimited);
  Tanh::template Run<V>(outR, outR, n, driveLimited);
  for (int i = 0; i < n; i += W) {
    const V l = SoftLimitTwo(L::Load(outL + i));
    const V r = SoftLimitTwo(L::Load(outR + i));
    peak = L::Max(peak, L::Abs(l + r));
    L::Store(outL + i, l * makeUp);
    L::Store(outR + i, r * makeUp);
  }
}

template <class V, class Tanh>
double ShapeBody(const double* inL, const double* inR, double* outL, double* outR, int n, double drive)
{
  typedef Lanes<V> L;
  constexpr int W = L::kW;
  const V d = L::Splat(drive);
  const V makeUp = L::Splat(1.0 / (0.8 * drive));  // its reciprocal, multiplied by
  V peak = L::Splat(0.0);
  const int whole = n / W * W;
  for (int at = 0; at < whole; at += kChunk) {
    const int c = whole - at < kChunk ? whole - at : kChunk;
    ShapeVectors<V, Tanh>(inL + at, inR + at, outL + at, outR + at, c, d, makeUp, peak);
  }
  if (whole < n) {
    // The last few samples in one vector padded with silence, which never
    // counts towards the peak.
    double l[W] = {}, r[W] = {};
    for (int k = 0; k < n - whole; ++k) {
      l[k] = inL[whole + k];
      r[k] = inR[whole + k];
    }
    ShapeVectors<V, Tanh>(l, r, l, r, W, d, makeUp, peak);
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

template <class V, class Tanh>
void TanhBody(const double* in, double* out, int n)
{
  typedef Lanes<V> L;
  constexpr int W = L::kW;
  const auto same = [](V x) { return x; };
  const int whole = n / W * W;
  for (int at = 0; at < whole; at += kChunk)
    Tanh::template Run<V>(in + at, out + at, whole - at < kChunk ? whole - at : kChunk, same);
  if (whole < n) {
    double x[W] = {};
    for (int k = 0; k < n - whole; ++k) x[k] = in[whole + k];
    Tanh::template Run<V>(x, x, W, same);
    for (int k = 0; k < n - whole; ++k) out[whole + k] = x[k];
  }
}

}  // namespace
