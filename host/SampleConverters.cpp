#include "SampleConverters.h"

#include "KIT_Simd.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int RawSampleBytes(int format)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const int major = format & SF_FORMAT_TYPEMASK, endian = format & SF_FORMAT_ENDMASK;
  if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64) ||
      (endian != SF_ENDIAN_FILE && endian != SF_ENDIAN_LITTLE))
    return 0;
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
      return 4;
    default:
      return 0;
  }
#else
  (void)format;
  return 0;
#endif
}

namespace {

using KitSimd::F4;
using KitSimd::I4;

// A sample buffer's layout. Get reads sample i at the file's scale; Put
// writes sample i from a value the encode pass has already clipped to the
// format's range; Get4 and Put4 move four at once for the vector passes,
// which run where SSE2 packs 16- and 24-bit lanes (below). Integers convert
// exactly to float, and back to the nearest integer, ties to even.
struct FloatSamples {
  static constexpr int kBytes = 4;
  static float Get(const unsigned char* p, size_t i)
  {
    float f;
    std::memcpy(&f, p + kBytes * i, kBytes);
    return f;
  }
  static void Put(unsigned char* p, size_t i, float w) { std::memcpy(p + kBytes * i, &w, kBytes); }
#if defined(__SSE2__)
  static F4 Get4(const unsigned char* p) { return KitSimd::Load<F4>(reinterpret_cast<const float*>(p)); }
  static void Put4(unsigned char* p, F4 w) { KitSimd::Store(reinterpret_cast<float*>(p), w); }
#endif
};

// A 32-bit integer of the machine's byte order, as libsndfile's integer
// calls take and give it.
struct Int32Samples {
  static constexpr int kBytes = 4;
  static float Get(const unsigned char* p, size_t i)
  {
    int32_t v;
    std::memcpy(&v, p + kBytes * i, kBytes);
    return static_cast<float>(v);
  }
  static void Put(unsigned char* p, size_t i, float w);
#if defined(__SSE2__)
  static F4 Get4(const unsigned char* p)
  {
    return __builtin_convertvector(KitSimd::Load<I4>(reinterpret_cast<const int*>(p)), F4);
  }
  static void Put4(unsigned char* p, F4 w) { KitSimd::Store(reinterpret_cast<int*>(p), KitSimd::Round(w)); }
#endif
};

int32_t RoundToInt(float w)
{
#if defined(__SSE2__)
  // lrintf is a library call here; SSE2's conversion rounds as it does.
  return _mm_cvtss_si32(_mm_set_ss(w));
#else
  return static_cast<int32_t>(std::lrintf(w));
#endif
}

template <int kSize>
struct PcmSamples {
  static constexpr int kBytes = kSize;
  static float Get(const unsigned char* p, size_t i)
  {
    p += kBytes * i;
    uint32_t u = 0;
    for (int b = 0; b < kBytes; ++b) u |= static_cast<uint32_t>(p[b]) << (8 * (4 - kBytes + b));
    return static_cast<float>(static_cast<int32_t>(u) >> (8 * (4 - kBytes)));
  }
  static void Put(unsigned char* p, size_t i, float w)
  {
    const uint32_t v = static_cast<uint32_t>(RoundToInt(w));
    p += kBytes * i;
    for (int b = 0; b < kBytes; ++b) p[b] = static_cast<unsigned char>(v >> (8 * b));
  }
#if defined(__SSE2__)
  static F4 Get4(const unsigned char* p);
  static void Put4(unsigned char* p, F4 w);
#endif
};

#if defined(__SSE2__)
// Packed 16- and 24-bit lanes are SSE2's own: the kit's vectors have 32-bit
// lanes, and the compiler's conversions to and from 16-bit lanes take twice
// the instructions of these.
template <>
F4 PcmSamples<2>::Get4(const unsigned char* p)
{
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return __builtin_convertvector((I4)_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16), F4);
}
template <>
void PcmSamples<2>::Put4(unsigned char* p, F4 w)
{
  const __m128i v = (__m128i)KitSimd::Round(w);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(v, v));
}

// Four packed 24-bit samples are 12 bytes: each 64-bit half of the
// register carries two of them, 6 bytes, moved in or out of line by shifts.
template <>
F4 PcmSamples<3>::Get4(const unsigned char* p)
{
  int32_t last;
  std::memcpy(&last, p + 8, 4);
  const __m128i v = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                 _mm_slli_si128(_mm_cvtsi32_si128(last), 8));
  const __m128i halves = _mm_or_si128(_mm_and_si128(v, _mm_set_epi64x(0, 0xFFFFFFFFFFFF)),
                                      _mm_and_si128(_mm_slli_si128(v, 2), _mm_set_epi64x(0xFFFFFFFFFFFF, 0)));
  const __m128i lanes = _mm_or_si128(
      _mm_and_si128(_mm_slli_epi64(halves, 8), _mm_set1_epi64x(0xFFFFFF00)),
      _mm_and_si128(_mm_slli_epi64(halves, 16), _mm_set1_epi64x(static_cast<long long>(0xFFFFFF0000000000))));
  return __builtin_convertvector((I4)lanes >> 8, F4);
}
template <>
void PcmSamples<3>::Put4(unsigned char* p, F4 w)
{
  const __m128i v = (__m128i)KitSimd::Round(w);
  const __m128i halves = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi64x(0xFFFFFF)),
                                      _mm_and_si128(_mm_srli_epi64(v, 8), _mm_set1_epi64x(0xFFFFFF000000)));
  const __m128i packed =
      _mm_or_si128(_mm_and_si128(halves, _mm_set_epi64x(0, 0xFFFFFFFFFFFF)),
                   _mm_and_si128(_mm_srli_si128(halves, 2),
                                 _mm_set_epi64x(0xFFFFFFFF, static_cast<long long>(0xFFFF000000000000))));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
  const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
  std::memcpy(p + 8, &last, 4);
}

template <>
F4 PcmSamples<4>::Get4(const unsigned char* p)
{
  return __builtin_convertvector(KitSimd::Load<I4>(reinterpret_cast<const int*>(p)), F4);
}
template <>
void PcmSamples<4>::Put4(unsigned char* p, F4 w)
{
  KitSimd::Store(reinterpret_cast<int*>(p), KitSimd::Round(w));
}
#endif

void Int32Samples::Put(unsigned char* p, size_t i, float w)
{
  const int32_t v = RoundToInt(w);
  std::memcpy(p + kBytes * i, &v, kBytes);
}

using Pcm16 = PcmSamples<2>;
using Pcm24 = PcmSamples<3>;
using Pcm32 = PcmSamples<4>;

// Interleaved frames into one buffer a channel (kChannels, or channels when
// kChannels is 0), scaled to unit in the same pass.
template <class S, int kChannels>
void DecodeAs(const unsigned char* in, int32_t frames, int channels, float toUnit, float* const* out)
{
  const int ch = kChannels ? kChannels : channels;
  int32_t i = 0;
#if defined(__SSE2__)
  const F4 gain = KitSimd::Splat<F4>(toUnit);
  if (kChannels == 1) {
    for (; i + 4 <= frames; i += 4) KitSimd::Store(out[0] + i, S::Get4(in + S::kBytes * i) * gain);
  } else if (kChannels == 2) {
    for (; i + 4 <= frames; i += 4) {
      const F4 a = S::Get4(in + S::kBytes * 2 * i), b = S::Get4(in + S::kBytes * (2 * i + 4));
      KitSimd::Store(out[0] + i, __builtin_shufflevector(a, b, 0, 2, 4, 6) * gain);
      KitSimd::Store(out[1] + i, __builtin_shufflevector(a, b, 1, 3, 5, 7) * gain);
    }
  }
#endif
  for (int c = 0; c < ch; ++c) {
    float* dst = out[c];
    for (int32_t j = i; j < frames; ++j) dst[j] = S::Get(in, static_cast<size_t>(j) * ch + c) * toUnit;
  }
}

template <class S>
void DecodeAs(const unsigned char* in, int32_t frames, int channels, float toUnit, float* const* out)
{
  if (channels == 2) DecodeAs<S, 2>(in, frames, 2, toUnit, out);
  else if (channels == 1) DecodeAs<S, 1>(in, frames, 1, toUnit, out);
  else DecodeAs<S, 0>(in, frames, channels, toUnit, out);
}

// One channel into every step-th sample of out (kStep, or step when kStep
// is 0), scaled, clipped to [-scale, ceiling] (NaN to 0) when clip is set.
// Branch-free, so it vectorises; returns the largest magnitude written, NaN
// left out as std::max leaves it out.
template <bool clip, int kStep, class S>
float EncodeChannel(const float* in, int frames, float scale, float ceiling, int step, unsigned char* out,
                    int& clipped)
{
  if (kStep) step = kStep;
  float top = 0.0f;
  int over = 0;
  for (int i = 0; i < frames; ++i) {
    float w = in[i] * scale;
    if (clip) {
      w = w == w ? w : 0.0f;
      over += (w < -scale) | (w > ceiling);
      w = std::min(std::max(w, -scale), ceiling);
    }
    top = std::max(top, std::fabs(w));
    S::Put(out, static_cast<size_t>(i) * step, w);
  }
  clipped += over;
  return top;
}

#if defined(__SSE2__)
// EncodeChannel for a mono block or both channels of a stereo block at once,
// four frames a step, interleaving as it stores; the same results sample
// for sample.
template <bool clip, int kChannels, class S>
float EncodeVector(const float* const* channels, int frames, float scale, float ceiling, unsigned char* out,
                   int& clipped)
{
  const F4 gain = KitSimd::Splat<F4>(scale), floor = KitSimd::Splat<F4>(-scale),
           top = KitSimd::Splat<F4>(ceiling);
  const I4 magnitude = KitSimd::Splat<I4>(0x7FFFFFFF);
  F4 peak = KitSimd::Splat<F4>(0.0);
  I4 over = KitSimd::Splat<I4>(0);  // clipped samples, by lane
  // Each max and min as SSE2's maxps and minps take it: the second operand
  // where the first is NaN.
  auto shape = [&](F4 w) {
    if (clip) {
      w = (F4)((I4)w & (w == w));
      // A lane that clips is all ones, -1: subtracting it counts one.
      over -= (w < floor) | (w > top);
      w = w > floor ? w : floor;
      w = w < top ? w : top;
    }
    const F4 size = (F4)((I4)w & magnitude);
    peak = size > peak ? size : peak;
    return w;
  };
  int i = 0;
  for (; i + 4 <= frames; i += 4) {
    const F4 l = shape(KitSimd::Load<F4>(channels[0] + i) * gain);
    if (kChannels == 1) {
      S::Put4(out + S::kBytes * i, l);
    } else {
      const F4 r = shape(KitSimd::Load<F4>(channels[1] + i) * gain);
      S::Put4(out + S::kBytes * 2 * i, __builtin_shufflevector(l, r, 0, 4, 1, 5));
      S::Put4(out + S::kBytes * (2 * i + 4), __builtin_shufflevector(l, r, 2, 6, 3, 7));
    }
  }
  float most = std::max(std::max(peak[0], peak[1]), std::max(peak[2], peak[3]));
  clipped += over[0] + over[1] + over[2] + over[3];
  const int rest = frames - i;
  for (int c = 0; c < kChannels; ++c)
    most = std::max(most, EncodeChannel<clip, kChannels, S>(channels[c] + i, rest, scale, ceiling, kChannels,
                                                            out + S::kBytes * (kChannels * i + c), clipped));
  return most;
}
#endif

template <bool clip, class S>
float EncodeAs(const float* const* channels, int count, int frames, float scale, float ceiling,
               unsigned char* out, int& clipped)
{
#if defined(__SSE2__)
  if (count == 2) return EncodeVector<clip, 2, S>(channels, frames, scale, ceiling, out, clipped);
  if (count == 1) return EncodeVector<clip, 1, S>(channels, frames, scale, ceiling, out, clipped);
#else
  if (count == 2) {
    const float l = EncodeChannel<clip, 2, S>(channels[0], frames, scale, ceiling, 2, out, clipped);
    return std::max(
        l, EncodeChannel<clip, 2, S>(channels[1], frames, scale, ceiling, 2, out + S::kBytes, clipped));
  }
  if (count == 1) return EncodeChannel<clip, 1, S>(channels[0], frames, scale, ceiling, 1, out, clipped);
#endif
  float top = 0.0f;
  for (int c = 0; c < count; ++c)
    top = std::max(top, EncodeChannel<clip, 0, S>(channels[c], frames, scale, ceiling, count,
                                                  out + S::kBytes * c, clipped));
  return top;
}

}  // namespace

void DecodeSamples(ESampleLayout layout, const void* interleaved, int32_t frames, int channels, float toUnit,
                   float* const* out)
{
  const auto* in = static_cast<const unsigned char*>(interleaved);
  switch (layout) {
    case ESampleLayout::kFloat:
      return DecodeAs<FloatSamples>(in, frames, channels, toUnit, out);
    case ESampleLayout::kInt32:
      return DecodeAs<Int32Samples>(in, frames, channels, toUnit, out);
    case ESampleLayout::kPcm16:
      return DecodeAs<Pcm16>(in, frames, channels, toUnit, out);
    case ESampleLayout::kPcm24:
      return DecodeAs<Pcm24>(in, frames, channels, toUnit, out);
    case ESampleLayout::kPcm32:
      return DecodeAs<Pcm32>(in, frames, channels, toUnit, out);
  }
}

float EncodeSamples(ESampleLayout layout, const float* const* channels, int count, int frames, float scale,
                    float ceiling, void* interleaved, int& clipped)
{
  auto* out = static_cast<unsigned char*>(interleaved);
  switch (layout) {
    case ESampleLayout::kFloat:
      return EncodeAs<false, FloatSamples>(channels, count, frames, scale, ceiling, out, clipped);
    case ESampleLayout::kInt32:
      return EncodeAs<true, Int32Samples>(channels, count, frames, scale, ceiling, out, clipped);
    case ESampleLayout::kPcm16:
      return EncodeAs<true, Pcm16>(channels, count, frames, scale, ceiling, out, clipped);
    case ESampleLayout::kPcm24:
      return EncodeAs<true, Pcm24>(channels, count, frames, scale, ceiling, out, clipped);
    case ESampleLayout::kPcm32:
      return EncodeAs<true, Pcm32>(channels, count, frames, scale, ceiling, out, clipped);
  }
  return 0.0f;
}
