// The kit's vectors and its one choice of instruction set, for every
// vectorised kernel (the transform, the convolution engine, the effect's
// saturation, the filters, the host's sample converters, PIX's row blends):
// vectors of 2, 4 and 8 doubles and of four floats or 32-bit integers,
// unaligned loads and stores, splats, the always-inline mark, and which path
// the processor runs. The paths: portable (SSE2 on x86-64, plain code
// elsewhere), AVX2 with FMA, and AVX-512 (its foundation). How the code for
// a path is built is told once, in cmake/Simd.cmake.
//
// The setting ZQ_SIMD_PATH (portable, avx2 or avx512) caps the path for the
// whole process, so that tests and benchmarks can run the whole chain on
// each path the machine has; it is read once, on the first question.
//
// Threading: the answers never change once given; any thread may ask. The
// first question (made during static initialisation by the kernels that
// choose then) reads the environment; later ones are plain reads.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KitSimd {

enum class EPath { kPortable, kAvx2, kAvx512 };

// Whether this processor and build run the path and the setting allows it.
bool Have(EPath path);
// The widest path that Have allows: the one the kernels take.
EPath Best();
// The path the setting asks for (the widest when it is not set).
EPath Requested();
// "portable", "avx2" or "avx512": as the setting spells them.
const char* Name(EPath path);

// The choice itself, for its test: the path a setting (null: none) allows
// on a processor whose widest path is `processor`.
EPath Choose(const char* setting, EPath processor);

}  // namespace KitSimd

// Always inlined: a kernel's helpers pass vectors by value, and a call
// would cross the calling convention of a narrower build.
#define KIT_INLINE inline __attribute__((always_inline))

namespace KitSimd {

typedef double V2 __attribute__((vector_size(16)));
typedef double V4 __attribute__((vector_size(32)));
typedef double V8 __attribute__((vector_size(64)));

// Four doubles as two vectors of two, for the portable path's four-lane
// kernels: the same arithmetic lane for lane as V4, but the compilers keep
// V4 wider than the registers in memory between operations, and split it
// poorly for shuffles.
struct P4 {
  V2 lo, hi;
};

// Found by argument-dependent lookup, so outside the anonymous namespace
// below; always inlined, so no build keeps a copy of its own.
KIT_INLINE P4 operator+(const P4& a, const P4& b) { return {a.lo + b.lo, a.hi + b.hi}; }
KIT_INLINE P4 operator-(const P4& a, const P4& b) { return {a.lo - b.lo, a.hi - b.hi}; }
KIT_INLINE P4 operator*(const P4& a, const P4& b) { return {a.lo * b.lo, a.hi * b.hi}; }
KIT_INLINE P4& operator+=(P4& a, const P4& b) { return a = a + b; }

// Lanes of a vector, and the signed and unsigned integer vectors of its size
// (the results of its comparisons, and its bits).
template <class V>
constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(double));
static_assert(sizeof(P4) == 4 * sizeof(double), "P4 is four lanes");

// Four floats, and four 32-bit integers (also the masks that comparisons of
// F4 give, all ones where true): single-precision samples and 32-bit pixels,
// baseline code on every path.
typedef float F4 __attribute__((vector_size(16)));
typedef int I4 __attribute__((vector_size(16)));
// inline: an explicit specialization is a definition of its own, which
// every source that includes this one would otherwise export.
template <>
inline constexpr int kLanes<F4> = 4;
template <>
inline constexpr int kLanes<I4> = 4;

template <class V>
struct IntsOf {
  typedef long long Signed __attribute__((vector_size(sizeof(V))));
  typedef unsigned long long Unsigned __attribute__((vector_size(sizeof(V))));
};
template <class V>
using Ints = typename IntsOf<V>::Signed;
template <class V>
using Bits = typename IntsOf<V>::Unsigned;

// Internal linkage: a source built for a wider instruction set must not
// hand its copy of a helper to other files.
namespace {

template <class V>
KIT_INLINE V Load(const double* p)
{
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
KIT_INLINE void Store(double* p, const V& v)
{
  __builtin_memcpy(p, &v, sizeof v);
}

template <class V>
KIT_INLINE V Splat(double x)
{
  V v;
  for (int k = 0; k < kLanes<V>; ++k) v[k] = x;
  return v;
}

template <>
KIT_INLINE P4 Load<P4>(const double* p)
{
  return {Load<V2>(p), Load<V2>(p + 2)};
}

KIT_INLINE void Store(double* p, const P4& v)
{
  Store(p, v.lo);
  Store(p + 2, v.hi);
}

// The four-lane vectors from and to their lanes' own arrays: Load<F4> from
// floats, Load<I4> from ints.
template <class V, class Lane>
KIT_INLINE V LoadLanes(const Lane* p)
{
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
template <class V>
V Load(const float* p);
template <>
KIT_INLINE F4 Load<F4>(const float* p)
{
  return LoadLanes<F4>(p);
}
template <class V>
V Load(const int* p);
template <>
KIT_INLINE I4 Load<I4>(const int* p)
{
  return LoadLanes<I4>(p);
}

KIT_INLINE void Store(float* p, const F4& v) { __builtin_memcpy(p, &v, sizeof v); }
KIT_INLINE void Store(int* p, const I4& v) { __builtin_memcpy(p, &v, sizeof v); }

// Each lane to the nearest integer, ties to even, as lrintf rounds; the
// lanes must lie in the 32-bit range. SSE2 has the conversion; the
// compiler's own truncates.
KIT_INLINE I4 Round(const F4& v)
{
#if defined(__SSE2__)
  return (I4)_mm_cvtps_epi32((__m128)v);
#else
  I4 r;
  for (int k = 0; k < 4; ++k) r[k] = static_cast<int>(__builtin_lrintf(v[k]));
  return r;
#endif
}

// Whether every lane of a mask is true.
KIT_INLINE bool All(const I4& mask)
{
#if defined(__SSE2__)
  return _mm_movemask_epi8((__m128i)mask) == 0xFFFF;
#else
  return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
#endif
}

// Of a kernel's three builds, the one for `path`.
template <class F>
F For(EPath path, F portable, F avx2, F avx512)
{
  return path == EPath::kAvx512 ? avx512 : path == EPath::kAvx2 ? avx2 : portable;
}

}  // namespace

}  // namespace KitSimd

// KitSimd::For where the target builds the wider paths (cmake/Simd.cmake
// defines ZQ_SIMD_X86 for it); elsewhere the portable build, the only one.
#if defined(ZQ_SIMD_X86)
#define KIT_SIMD_FOR(path, portable, avx2, avx512) KitSimd::For(path, portable, avx2, avx512)
#else
#define KIT_SIMD_FOR(path, portable, avx2, avx512) ((void)(path), (portable))
#endif
