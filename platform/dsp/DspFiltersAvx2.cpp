// The series runner on 256-bit vectors (see RunStereoSeriesWide in
// DspFilters.h), for the AVX2 and AVX-512 paths of the kit. This file is
// built for AVX2 (cmake/Simd.cmake) and runs only on processors that have
// it; it uses nothing inline from the header, so no other file can pick up
// code built for AVX2. It needs only AVX's instructions, and the
// filters' own flags keep every product and sum apart, as the portable
// runner has them.
//
// Lanes (section k, channel c) sit side by side, two sections to a vector,
// and the sections are skewed in time: at step j section k works on sample
// j - k D. Its input is then section k - 1's output from step j - D, one
// lane pair down, and every lane is an independent stream, so one step runs
// the same operations as DirectFormII::process1 on every section at once.
// Keeping the last D outputs in registers lets D steps overlap, which hides
// the chain from one section's recursion through the next. The first and
// last (K - 1) D steps, where some sections would idle, run one section at
// a time.
#include "DspFilters.h"

#include <immintrin.h>

namespace Dsp {
namespace detail {

namespace {

using KitSimd::V2;
using KitSimd::V4;

// Steps whose outputs are kept in flight. One section's output, the lane
// shift and the next section's recursion take about 24 cycles, under three
// steps of the recursion's own chain (a product and two sums, 9 cycles),
// which then sets the pace; a longer skew only lengthens the ramps.
constexpr int kSkew = 3;

struct Lanes {
  V4 b0, b1, b2, a1, a2;
};

V2 Load(const double* l, const double* r, int i) { return V2{l[i], r[i]}; }

// One section on one stereo sample: DirectFormII::process1 on each lane.
V2 Step(V2 x, const StereoSection& s, V2& v1, V2& v2)
{
  const V2 guard = {kDenormalGuard, kDenormalGuard};
  const V2 w = x + guard - s.a1 * v1 - s.a2 * v2;
  const V2 y = s.b0 * w + s.b1 * v1 + s.b2 * v2;
  v2 = v1;
  v1 = w;
  return y;
}

V4 Pair(V2 lo, V2 hi) { return V4{lo[0], lo[1], hi[0], hi[1]}; }
V2 Lo(V4 v) { return V2{v[0], v[1]}; }
V2 Hi(V4 v) { return V2{v[2], v[3]}; }
V2 Half(V4 v, int k) { return k % 2 ? Hi(v) : Lo(v); }

// K sections (2 to 4) over n >= (K - 1) kSkew + kSkew samples.
template <int K>
void Run(int n, double* l, double* r, double gain, StereoSection* sec)
{
  constexpr int D = kSkew, NV = (K + 1) / 2, kLag = (K - 1) * D;
  // An odd count leaves a pair of lanes over: a pass-through section there
  // costs nothing, vector operations cost the same whatever lanes they fill.
  StereoSection s[2 * NV];
  for (int k = 0; k < 2 * NV; ++k) s[k] = k < K ? sec[k] : StereoSection{{1, 1}, {}, {}, {}, {}, {}, {}};

  // Ramp in: section k runs samples 0 to (K - 1 - k) D - 1, one section at a
  // time; the last D outputs of each wait in `ring` for the next section.
  V4 ring[D][NV] = {};
  V2 t[kLag > 0 ? kLag : 1];
  for (int k = 0; k + 1 < K; ++k) {
    const int len = (K - 1 - k) * D;
    for (int i = 0; i < len; ++i) t[i] = Step(k == 0 ? Load(l, r, i) : t[i], s[k], s[k].v1, s[k].v2);
    for (int q = 0; q < D; ++q) {
      V4& v = ring[q][k / 2];
      const V2 y = t[len - D + q];
      v = k % 2 ? Pair(Lo(v), y) : Pair(y, Hi(v));
    }
  }

  Lanes c[NV];
  V4 w1[NV], w2[NV];
  for (int v = 0; v < NV; ++v) {
    const StereoSection &e = s[2 * v], &o = s[2 * v + 1];
    c[v] = {Pair(e.b0, o.b0), Pair(e.b1, o.b1), Pair(e.b2, o.b2), Pair(e.a1, o.a1), Pair(e.a2, o.a2)};
    w1[v] = Pair(e.v1, o.v1);
    w2[v] = Pair(e.v2, o.v2);
  }
  const V4 guard = {kDenormalGuard, kDenormalGuard, kDenormalGuard, kDenormalGuard};
  const V2 g = {gain, gain};

  int j = kLag;
  for (; j + D <= n; j += D) {
    for (int q = 0; q < D; ++q) {
      V4* y = ring[q];
      // Each section's input: the section below's output from D steps ago.
      V4 x[NV];
      const V2 in = Load(l, r, j + q);
      x[0] = (V4)_mm256_permute2f128_pd(_mm256_castpd128_pd256((__m128d)in), (__m256d)y[0], 0x20);
      for (int v = 1; v < NV; ++v) x[v] = (V4)_mm256_permute2f128_pd((__m256d)y[v - 1], (__m256d)y[v], 0x21);
      for (int v = 0; v < NV; ++v) {
        const V4 w = x[v] + guard - c[v].a1 * w1[v] - c[v].a2 * w2[v];
        y[v] = c[v].b0 * w + c[v].b1 * w1[v] + c[v].b2 * w2[v];
        w2[v] = w1[v];
        w1[v] = w;
      }
      const V2 out = Half(y[NV - 1], K - 1) * g;
      l[j + q - kLag] = out[0];
      r[j + q - kLag] = out[1];
    }
  }

  for (int v = 0; v < NV; ++v) {
    s[2 * v].v1 = Lo(w1[v]);
    s[2 * v].v2 = Lo(w2[v]);
    s[2 * v + 1].v1 = Hi(w1[v]);
    s[2 * v + 1].v2 = Hi(w2[v]);
  }

  // Ramp out: section k runs samples j - k D to n - 1, its first D inputs
  // from `ring`, the rest from the section below's ramp.
  V2 u[2][K * D];
  int len = n - j;
  for (int i = 0; i < len; ++i) u[0][i] = Step(Load(l, r, j + i), s[0], s[0].v1, s[0].v2);
  for (int k = 1; k < K; ++k) {
    const V2* in = u[(k - 1) % 2];
    V2* out = u[k % 2];
    for (int q = 0; q < D; ++q) out[q] = Step(Half(ring[q][(k - 1) / 2], k - 1), s[k], s[k].v1, s[k].v2);
    for (int i = 0; i < len; ++i) out[D + i] = Step(in[i], s[k], s[k].v1, s[k].v2);
    len += D;
  }
  const V2* last = u[(K - 1) % 2];
  for (int i = 0; i < len; ++i) {
    const V2 y = last[i] * g;
    l[n - len + i] = y[0];
    r[n - len + i] = y[1];
  }
  for (int k = 0; k < K; ++k) sec[k] = s[k];
}

}  // namespace

bool RunStereoSeriesAvx2(int n, double* l, double* r, double gain, StereoSection* sections, int count)
{
  if (count < 2 || count > 4 || n < count * kSkew) return false;
  switch (count) {
    case 2:
      Run<2>(n, l, r, gain, sections);
      break;
    case 3:
      Run<3>(n, l, r, gain, sections);
      break;
    default:
      Run<4>(n, l, r, gain, sections);
      break;
  }
  return true;
}

}  // namespace detail
}  // namespace Dsp
