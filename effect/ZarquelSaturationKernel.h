// The body of the saturation kernel (see ZarquelSaturation.h), written once
// over a vector type of W doubles and a vector tanh, and compiled by each
// kernel's source for its own instruction set. Internal to those sources:
// everything here has internal linkage, so the two builds never mix.
#pragma once

namespace {

#define ZQ_SAT_INLINE inline __attribute__((always_inline))

template <class V>
struct Lanes {
  static constexpr int kW = static_cast<int>(sizeof(V) / sizeof(double));
  typedef long long VI __attribute__((vector_size(sizeof(V))));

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
