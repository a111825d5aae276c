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

AudioReader::AudioReader(const std::string& path)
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
}

AudioReader::~AudioReader()
{
  if (mFile) sf_close(mFile);
}

sf_count_t AudioReader::Read(float* interleaved, sf_count_t frames)
{
  const sf_count_t n = sf_readf_float(mFile, interleaved, frames);
  return n <= 0 ? 0 : n;
}

std::string AudioReader::Error() const { return sf_error(mFile) ? sf_strerror(mFile) : ""; }

AudioWriter::AudioWriter(int fd, const SF_INFO& format, const std::string& name)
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
template <bool clip, int kStep>
float EncodeChannel(const float* in, int frames, float scale, float ceiling, int step, float* out,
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
    out[i * step] = w;
  }
  clipped += over;
  return top;
}

#if defined(__SSE2__)
// EncodeChannel for both channels of a stereo block at once, four frames a
// step, interleaving as it stores; the same results sample for sample.
template <bool clip>
float EncodeStereo(const float* left, const float* right, int frames, float scale, float ceiling, float* out,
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
    const __m128 l = shape(_mm_mul_ps(_mm_loadu_ps(left + i), gain));
    const __m128 r = shape(_mm_mul_ps(_mm_loadu_ps(right + i), gain));
    _mm_storeu_ps(out + 2 * i, _mm_unpacklo_ps(l, r));
    _mm_storeu_ps(out + 2 * i + 4, _mm_unpackhi_ps(l, r));
  }
  float lanes[4];
  _mm_storeu_ps(lanes, peak);
  float most = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
  int32_t counts[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(counts), over);
  clipped += counts[0] + counts[1] + counts[2] + counts[3];
  const int rest = frames - i;
  most = std::max(most, EncodeChannel<clip, 2>(left + i, rest, scale, ceiling, 2, out + 2 * i, clipped));
  return std::max(most, EncodeChannel<clip, 2>(right + i, rest, scale, ceiling, 2, out + 2 * i + 1, clipped));
}
#endif

}  // namespace

double AudioWriter::Encode(const float* const* channels, int frames, float* interleaved)
{
  auto encode = mInteger ? (mChannels == 2   ? EncodeChannel<true, 2>
                            : mChannels == 1 ? EncodeChannel<true, 1>
                                             : EncodeChannel<true, 0>)
                         : (mChannels == 2   ? EncodeChannel<false, 2>
                            : mChannels == 1 ? EncodeChannel<false, 1>
                                             : EncodeChannel<false, 0>);
  float top = 0.0f;
  int clipped = 0;
#if defined(__SSE2__)
  if (mChannels == 2) {
    top = mInteger ? EncodeStereo<true>(channels[0], channels[1], frames, mFromUnit, mCeiling, interleaved,
                                        clipped)
                   : EncodeStereo<false>(channels[0], channels[1], frames, mFromUnit, mCeiling, interleaved,
                                         clipped);
    mClipped += clipped;
    return static_cast<double>(top) / mFromUnit;
  }
#endif
  for (int c = 0; c < mChannels; ++c)
    top =
        std::max(top, encode(channels[c], frames, mFromUnit, mCeiling, mChannels, interleaved + c, clipped));
  mClipped += clipped;
  // Division is monotonic, so the peak of the quotients is the quotient of the peak.
  return static_cast<double>(top) / mFromUnit;
}

void AudioWriter::Write(const float* interleaved, sf_count_t frames)
{
  if (sf_writef_float(mFile, interleaved, frames) != frames) Failed(sf_strerror(mFile));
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
