// The convolution engine's two inner loops (see KIT_ConvolutionEngine.cpp),
// written once over a vector type and compiled by KIT_ConvolutionEngine.cpp
// for the portable path and by KIT_ConvolutionKernelsAvx2.cpp and
// KIT_ConvolutionKernelsAvx512.cpp for theirs. Internal to those sources:
// everything here has internal linkage.
#pragma once

#include "KIT_Simd.h"

#include <cstddef>

namespace {

using KitSimd::kLanes;
using KitSimd::Load;
using KitSimd::Store;

constexpr int kDirectTaps = 64;
// Each direct tap is stored this many times over: a vector of it is a plain
// load, which the compilers keep in a register for all its products.
constexpr int kTapCopies = 8;
constexpr int kChunk = 64;  // the smallest block; no chunk crosses its edge

// y[i] = sum over q of taps[q] * hist[i + q] for A vectors of outputs, the
// direct taps reversed (each kTapCopies times). Taps q = r + W t (one residue r at a time) meet the
// history at hist + r + W (t + m) for output vector m, so each vector loaded
// from the history serves up to A taps and outputs: one load for A products
// instead of one per product. S sets of accumulators, residue after residue,
// keep enough products in flight when A alone is too few. Reads hist[0 .. W
// (kDirectTaps / W + A) - 2].
template <class V, int A, int S>
KIT_INLINE void DirectBlock(const double* taps, const double* hist, double* y)
{
  constexpr int W = kLanes<V>, T = kDirectTaps / W;
  V acc[S][A] = {};
  for (int r0 = 0; r0 < W; r0 += S) {
#pragma GCC unroll 8
    for (int s = 0; s < S; ++s) {
      const int r = r0 + s;
#pragma GCC unroll 32
      for (int k = 0; k < T + A - 1; ++k) {
        const V x = Load<V>(hist + r + W * k);
#pragma GCC unroll 8
        for (int m = 0; m < A; ++m)
          if (k - m >= 0 && k - m < T) acc[s][m] += Load<V>(taps + kTapCopies * (r + W * (k - m))) * x;
      }
    }
  }
#pragma GCC unroll 8
  for (int m = 0; m < A; ++m) {
    V sum = acc[0][m];
#pragma GCC unroll 8
    for (int s = 1; s < S; ++s) sum += acc[s][m];
    Store(y + W * m, sum);
  }
}

// The shapes of DirectBody, one per path (its callers name them): A vectors
// of outputs share each history load, and A times S sums are in flight.
// The portable one, <P4, 4, 1>: a four-lane vector is two SSE2 registers,
// so four sums, the history vector and a tap fill twelve of its sixteen,
// and eight independent additions cover the adder's latency without fused
// multiply-adds. AVX2, <V4, 8, 1>: eight sums, one history vector and the
// tap as a memory operand fit its sixteen registers, and eight fused
// multiply-adds in flight cover two units of four cycles' latency. AVX-512,
// <V8, 4, 2>: eight sums again, but in blocks of 32 outputs (A W) rather
// than 64, so that a 32-sample chunk, a common host block, still takes the
// whole shape instead of the one-vector tail.
//
// The direct taps over a chunk of n <= kChunk outputs: A vectors at a time,
// then what is left one vector at a time. Reads at most hist[0 .. kDirectTaps
// + kChunk - 2]: the history and the chunk, nothing past them.
template <class V, int A, int S>
KIT_INLINE void DirectBody(const double* taps, const double* hist, double* y, int n)
{
  constexpr int W = kLanes<V>;
  static_assert(kChunk % (A * W) == 0, "whole blocks tile a chunk");
  int i = 0;
  for (; i + A * W <= n; i += A * W) DirectBlock<V, A, S>(taps, hist + i, y + i);
  for (; i < n; i += W) {
    double out[W];
    DirectBlock<V, 1, 4>(taps, hist + i, out);
    __builtin_memcpy(y + i, out, sizeof(double) * static_cast<unsigned>(n - i < W ? n - i : W));
  }
}

// acc = sum over k < parts of x[k] * h[k], `bins` complex bins each (a
// multiple of 16), split real and imaginary parts, h[k] `stride` apart.
// The bins stay in registers across the partitions, two vectors at a time,
// each of the four real products of a complex one in a sum of its own: one
// fused multiply-add each and eight independent sums in flight.
template <class V>
KIT_INLINE void MacBody(double* accRe, double* accIm, const double* const* xr, const double* const* xi,
                        const double* hr, const double* hi, int parts, int bins, int stride)
{
  constexpr int W = kLanes<V>;
  for (int b = 0; b < bins; b += 2 * W) {
    V ah[2] = {}, cg[2] = {}, ag[2] = {}, ch[2] = {};
    for (int k = 0; k < parts; ++k) {
      const double* h = hr + static_cast<size_t>(k) * stride + b;
      const double* g = hi + static_cast<size_t>(k) * stride + b;
#pragma GCC unroll 2
      for (int v = 0; v < 2; ++v) {
        const V a = Load<V>(xr[k] + b + v * W), c = Load<V>(xi[k] + b + v * W);
        const V hv = Load<V>(h + v * W), gv = Load<V>(g + v * W);
        ah[v] += a * hv;
        cg[v] += c * gv;
        ag[v] += a * gv;
        ch[v] += c * hv;
      }
    }
#pragma GCC unroll 2
    for (int v = 0; v < 2; ++v) {
      Store(accRe + b + v * W, ah[v] - cg[v]);
      Store(accIm + b + v * W, ag[v] + ch[v]);
    }
  }
}

}  // namespace
