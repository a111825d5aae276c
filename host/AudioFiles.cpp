#include "AudioFiles.h"

#include "HostError.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Sink = AudioWriter::Sink;

Sink& Of(void* p) { return *static_cast<Sink*>(p); }
sf_count_t Length(void* p)
{
  struct stat st;
  return fstat(Of(p).mFd, &st) == 0 ? st.st_size : -1;
}
sf_count_t Seek(sf_count_t offset, int whence, void* p) { return lseek(Of(p).mFd, offset, whence); }
sf_count_t Read(void* data, sf_count_t count, void* p)
{
  const ssize_t n = read(Of(p).mFd, data, static_cast<size_t>(count));
  return n < 0 ? 0 : n;
}
// Some encoders drop a failed write's result and report success; the
// reason is kept here instead.
sf_count_t Write(const void* data, sf_count_t count, void* p)
{
  Sink& s = Of(p);
  sf_count_t done = 0;
  while (done < count) {
    const ssize_t n = write(s.mFd, static_cast<const char*>(data) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!s.mError) s.mError = n < 0 ? errno : ENOSPC;
      break;
    }
    done += n;
  }
  return done;
}
sf_count_t Tell(void* p) { return lseek(Of(p).mFd, 0, SEEK_CUR); }
SF_VIRTUAL_IO gSinkIo{Length, Seek, Read, Write, Tell};

uint32_t Le32(const unsigned char* p)
{
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint32_t Be32(const unsigned char* p)
{
  return p[3] | p[2] << 8 | p[1] << 16 | static_cast<uint32_t>(p[0]) << 24;
}

}  // namespace

double PcmScale(int format)
{
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return 128.0;
    case SF_FORMAT_PCM_16:
      return 32768.0;
    case SF_FORMAT_PCM_24:
      return 8388608.0;
    case SF_FORMAT_PCM_32:
      return 2147483648.0;
    default:
      return 0.0;
  }
}

sf_count_t HeaderFrames(FILE* f)
{
  unsigned char head[12];
  if (!f || std::fread(head, 1, 12, f) != 12) return -1;
  const bool wav = !std::memcmp(head, "RIFF", 4) && !std::memcmp(head + 8, "WAVE", 4);
  const bool aiff = !std::memcmp(head, "FORM", 4) &&
                    (!std::memcmp(head + 8, "AIFF", 4) || !std::memcmp(head + 8, "AIFC", 4));
  if (!wav && !aiff) return -1;
  uint32_t blockAlign = 0;
  for (int chunks = 0; chunks < 64; ++chunks) {
    unsigned char c[8 + 16];
    if (std::fread(c, 1, 8, f) != 8) return -1;
    const uint32_t size = wav ? Le32(c + 4) : Be32(c + 4);
    const long body = std::ftell(f);
    const size_t want = std::min<uint32_t>(size, 16);
    if (body < 0 || std::fread(c + 8, 1, want, f) != want) return -1;
    if (wav && !std::memcmp(c, "fmt ", 4) && size >= 14) blockAlign = c[8 + 12] | c[8 + 13] << 8;
    if (wav && !std::memcmp(c, "data", 4)) {
      if (size == 0 || size == UINT32_MAX || blockAlign == 0) return -1;
      return size / blockAlign;
    }
    if (aiff && !std::memcmp(c, "COMM", 4) && size >= 6) return Be32(c + 8 + 2);
    if (std::fseek(f, body + static_cast<long>(size) + (size & 1), SEEK_SET) != 0) return -1;
  }
  return -1;
}

sf_count_t HeaderFrames(const std::string& path)
{
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  return f ? HeaderFrames(f.get()) : -1;
}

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

// A sample buffer's layout. Get reads sample i at the file's scale; Put
// writes sample i from a value the encode pass has already clipped to the
// format's range. Integers convert as libsndfile's float calls convert
// them: exactly to float, and back to the nearest integer, ties to even.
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
  static __m128 Get4(const unsigned char* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }
  static void Put4(unsigned char* p, __m128 w) { _mm_storeu_ps(reinterpret_cast<float*>(p), w); }
#endif
};

int32_t RoundToInt(float w)
{
#if defined(__SSE2__)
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
  static __m128 Get4(const unsigned char* p);
  static void Put4(unsigned char* p, __m128 w);
#endif
};

#if defined(__SSE2__)
template <>
__m128 PcmSamples<2>::Get4(const unsigned char* p)
{
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
}
template <>
void PcmSamples<2>::Put4(unsigned char* p, __m128 w)
{
  const __m128i v = _mm_cvtps_epi32(w);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(v, v));
}

// Four packed 24-bit samples are 12 bytes: each 64-bit half of the
// register carries two of them, 6 bytes, moved in or out of line by shifts.
template <>
__m128 PcmSamples<3>::Get4(const unsigned char* p)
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
  return _mm_cvtepi32_ps(_mm_srai_epi32(lanes, 8));
}
template <>
void PcmSamples<3>::Put4(unsigned char* p, __m128 w)
{
  const __m128i v = _mm_cvtps_epi32(w);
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
__m128 PcmSamples<4>::Get4(const unsigned char* p)
{
  return _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
template <>
void PcmSamples<4>::Put4(unsigned char* p, __m128 w)
{
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_cvtps_epi32(w));
}
#endif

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
  const __m128 gain = _mm_set1_ps(toUnit);
  if (kChannels == 1) {
    for (; i + 4 <= frames; i += 4) _mm_storeu_ps(out[0] + i, _mm_mul_ps(S::Get4(in + S::kBytes * i), gain));
  } else if (kChannels == 2) {
    for (; i + 4 <= frames; i += 4) {
      const __m128 a = S::Get4(in + S::kBytes * 2 * i), b = S::Get4(in + S::kBytes * (2 * i + 4));
      _mm_storeu_ps(out[0] + i, _mm_mul_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), gain));
      _mm_storeu_ps(out[1] + i, _mm_mul_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)), gain));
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

}  // namespace

AudioReader::AudioReader(const std::string& path, bool raw)
{
  // The system's own reason where there is one; libsndfile's for the contents.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) Fail("cannot read " + path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) Fail("cannot read " + path + ": " + std::strerror(EISDIR));
  mFile = sf_open(path.c_str(), SFM_READ, &mInfo);
  if (!mFile) Fail("cannot read " + path + ": " + sf_strerror(nullptr));
  mPromised = std::max(mInfo.frames, HeaderFrames(path));
  const double scale = PcmScale(mInfo.format);
  if (scale > 0.0) {
    sf_command(mFile, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    mToUnit = static_cast<float>(1.0 / scale);
  }
  if (raw) mRawBytes = RawSampleBytes(mInfo.format);
}

AudioReader::~AudioReader()
{
  if (mFile) sf_close(mFile);
}

sf_count_t AudioReader::Read(void* interleaved, sf_count_t frames)
{
  if (!mRawBytes) {
    const sf_count_t n = sf_readf_float(mFile, static_cast<float*>(interleaved), frames);
    return n <= 0 ? 0 : n;
  }
  // Raw reads run to the end of the data chunk, a partial last frame
  // included: the count of whole frames libsndfile found bounds them.
  frames = std::min(frames, mInfo.frames - mRead);
  if (frames <= 0) return 0;
  const sf_count_t frameBytes = static_cast<sf_count_t>(mRawBytes) * mInfo.channels;
  const sf_count_t got = sf_read_raw(mFile, interleaved, frames * frameBytes);
  const sf_count_t n = got <= 0 ? 0 : got / frameBytes;
  // A short read leaves the file mid-frame: nothing after it is read.
  mRead = n < frames ? mInfo.frames : mRead + n;
  return n;
}

void AudioReader::Decode(const void* interleaved, int32_t frames, float* const* channels) const
{
  const auto* in = static_cast<const unsigned char*>(interleaved);
  switch (mRawBytes) {
    case 2:
      return DecodeAs<Pcm16>(in, frames, mInfo.channels, mToUnit, channels);
    case 3:
      return DecodeAs<Pcm24>(in, frames, mInfo.channels, mToUnit, channels);
    case 4:
      return DecodeAs<Pcm32>(in, frames, mInfo.channels, mToUnit, channels);
    default:
      return DecodeAs<FloatSamples>(in, frames, mInfo.channels, mToUnit, channels);
  }
}

std::string AudioReader::Error() const { return sf_error(mFile) ? sf_strerror(mFile) : ""; }

AudioWriter::AudioWriter(int fd, const SF_INFO& format, const std::string& name, bool raw)
  : mSink{fd}, mName(name), mChannels(format.channels)
{
  SF_INFO info = format;
  info.frames = 0;
  mFile = sf_open_virtual(&gSinkIo, SFM_WRITE, &info, &mSink);
  if (!mFile) Failed(sf_strerror(nullptr));
  const double scale = PcmScale(format.format);
  mInteger = scale > 0.0;
  if (mInteger) {
    sf_command(mFile, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    mFromUnit = static_cast<float>(scale);
    mCeiling = static_cast<float>(scale - 1.0);
    if (mCeiling >= mFromUnit) mCeiling = std::nextafter(mFromUnit, 0.0f);  // 32-bit: 2^31 - 1 rounds up
  }
  if (raw) mRawBytes = RawSampleBytes(format.format);
}

AudioWriter::~AudioWriter()
{
  if (mFile) sf_close(mFile);
}

void AudioWriter::Failed(const std::string& why) const
{
  Fail("cannot write " + mName + ": " + (mSink.mError ? std::strerror(mSink.mError) : why));
}

namespace {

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
  const __m128 gain = _mm_set1_ps(scale), floor = _mm_set1_ps(-scale), top = _mm_set1_ps(ceiling);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 peak = _mm_setzero_ps();
  __m128i over = _mm_setzero_si128();  // clipped samples, by lane
  auto shape = [&](__m128 w) {
    if (clip) {
      w = _mm_and_ps(w, _mm_cmpord_ps(w, w));
      // A lane that clips is all ones, -1: subtracting it counts one.
      over = _mm_sub_epi32(over, _mm_castps_si128(_mm_or_ps(_mm_cmplt_ps(w, floor), _mm_cmpgt_ps(w, top))));
      w = _mm_min_ps(_mm_max_ps(w, floor), top);
    }
    // maxps keeps its second operand where the first is NaN.
    peak = _mm_max_ps(_mm_and_ps(w, magnitude), peak);
    return w;
  };
  int i = 0;
  for (; i + 4 <= frames; i += 4) {
    const __m128 l = shape(_mm_mul_ps(_mm_loadu_ps(channels[0] + i), gain));
    if (kChannels == 1) {
      S::Put4(out + S::kBytes * i, l);
    } else {
      const __m128 r = shape(_mm_mul_ps(_mm_loadu_ps(channels[1] + i), gain));
      S::Put4(out + S::kBytes * 2 * i, _mm_unpacklo_ps(l, r));
      S::Put4(out + S::kBytes * (2 * i + 4), _mm_unpackhi_ps(l, r));
    }
  }
  float lanes[4];
  _mm_storeu_ps(lanes, peak);
  float most = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
  int32_t counts[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(counts), over);
  clipped += counts[0] + counts[1] + counts[2] + counts[3];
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

double AudioWriter::Encode(const float* const* channels, int frames, void* interleaved)
{
  auto* out = static_cast<unsigned char*>(interleaved);
  int clipped = 0;
  float top;
  switch (mRawBytes) {
    case 2:
      top = EncodeAs<true, Pcm16>(channels, mChannels, frames, mFromUnit, mCeiling, out, clipped);
      break;
    case 3:
      top = EncodeAs<true, Pcm24>(channels, mChannels, frames, mFromUnit, mCeiling, out, clipped);
      break;
    case 4:
      top = EncodeAs<true, Pcm32>(channels, mChannels, frames, mFromUnit, mCeiling, out, clipped);
      break;
    default:
      top =
          mInteger
              ? EncodeAs<true, FloatSamples>(channels, mChannels, frames, mFromUnit, mCeiling, out, clipped)
              : EncodeAs<false, FloatSamples>(channels, mChannels, frames, mFromUnit, mCeiling, out, clipped);
  }
  mClipped += clipped;
  // Division is monotonic, so the peak of the quotients is the quotient of the peak.
  return static_cast<double>(top) / mFromUnit;
}

void AudioWriter::Write(const void* interleaved, sf_count_t frames)
{
  if (mRawBytes) {
    const sf_count_t bytes = frames * mChannels * mRawBytes;
    if (sf_write_raw(mFile, interleaved, bytes) != bytes) Failed(sf_strerror(mFile));
  } else if (sf_writef_float(mFile, static_cast<const float*>(interleaved), frames) != frames) {
    Failed(sf_strerror(mFile));
  }
  mWritten += frames;
}

void AudioWriter::Finish(const std::string& path)
{
  const int closed = sf_close(mFile);
  mFile = nullptr;
  if (closed != 0 || mSink.mError) Failed(sf_error_number(closed));
  SF_INFO check{};
  SNDFILE* back = sf_open(path.c_str(), SFM_READ, &check);
  if (back) sf_close(back);
  if (!back || check.frames != mWritten) Failed("the written file does not read back whole");
}
