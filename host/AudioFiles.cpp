#include "AudioFiles.h"

#include "HostError.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

namespace {

// The head of a file as the length parser reads it: up to n bytes at an
// offset, fewer at the end of what can be read.
using ReadAt = std::function<size_t(uint64_t offset, unsigned char* to, size_t n)>;

uint64_t Le64(const unsigned char* p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }
uint64_t Be64(const unsigned char* p) { return static_cast<uint64_t>(Be32(p)) << 32 | Be32(p + 4); }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint16_t Be16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Offsets past this are no file's: the walk stops there, and no sum of an
// offset and a size can overflow.
constexpr uint64_t kFarthest = uint64_t{1} << 62;
// Chunks looked at before the one that states the length.
constexpr int kChunks = 64;

bool Read(const ReadAt& at, uint64_t offset, unsigned char* to, size_t n) { return at(offset, to, n) == n; }

// Frames in bytes of frameBytes each; -1 when either says nothing.
sf_count_t Frames(uint64_t bytes, uint64_t frameBytes)
{
  if (frameBytes == 0) return -1;
  const uint64_t frames = bytes / frameBytes;
  return frames > static_cast<uint64_t>(SF_COUNT_MAX) ? -1 : static_cast<sf_count_t>(frames);
}

// The sample layouts whose block alignment is one frame's bytes: integer
// PCM, float, A-law, u-law, and the extensible form (whose subformats
// libsndfile reads are these). Compressed formats align whole blocks.
bool FrameAligned(uint16_t tag) { return tag == 1 || tag == 3 || tag == 6 || tag == 7 || tag == 0xFFFE; }

// RIFF and RIFX WAVE, and RF64 (or BW64), whose 64-bit data size is in ds64.
sf_count_t WavFrames(const ReadAt& at, bool little, bool rf64)
{
  uint64_t pos = 12, wide = 0;
  uint32_t blockAlign = 0;
  bool aligned = false;
  for (int chunk = 0; chunk < kChunks && pos < kFarthest; ++chunk) {
    unsigned char c[8 + 24];
    if (!Read(at, pos, c, 8)) return -1;
    const uint32_t size = little ? Le32(c + 4) : Be32(c + 4);
    const uint64_t body = pos + 8;
    if (!std::memcmp(c, "ds64", 4) && rf64) {
      if (size < 16 || !Read(at, body, c + 8, 16)) return -1;
      wide = Le64(c + 8 + 8);
    } else if (!std::memcmp(c, "fmt ", 4)) {
      if (size < 14 || !Read(at, body, c + 8, 14)) return -1;
      const uint16_t tag = little ? Le16(c + 8) : Be16(c + 8);
      blockAlign = little ? Le16(c + 8 + 12) : Be16(c + 8 + 12);
      aligned = FrameAligned(tag);
    } else if (!std::memcmp(c, "data", 4)) {
      if (!aligned) return -1;
      if (rf64 && size == UINT32_MAX) return wide == 0 || wide == UINT64_MAX ? -1 : Frames(wide, blockAlign);
      return size == 0 || size == UINT32_MAX ? -1 : Frames(size, blockAlign);
    }
    pos = body + size + (size & 1);
  }
  return -1;
}

// Sony Wave64: GUID-named chunks whose 64-bit sizes count their own
// 24-byte header, each starting on an 8-byte boundary.
sf_count_t W64Frames(const ReadAt& at)
{
  static const unsigned char kTail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1,
                                          0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
  uint64_t pos = 40;
  uint32_t blockAlign = 0;
  bool aligned = false;
  for (int chunk = 0; chunk < kChunks && pos < kFarthest; ++chunk) {
    unsigned char c[24 + 14];
    if (!Read(at, pos, c, 24)) return -1;
    const uint64_t size = Le64(c + 16);
    if (size < 24 || size >= kFarthest) return -1;
    const bool ours = !std::memcmp(c + 4, kTail, sizeof kTail);
    if (ours && !std::memcmp(c, "fmt ", 4)) {
      if (size < 24 + 14 || !Read(at, pos + 24, c + 24, 14)) return -1;
      aligned = FrameAligned(Le16(c + 24));
      blockAlign = Le16(c + 24 + 12);
    } else if (ours && !std::memcmp(c, "data", 4)) {
      return aligned ? Frames(size - 24, blockAlign) : -1;
    }
    pos += (size + 7) & ~uint64_t{7};
  }
  return -1;
}

// AIFF and AIFC state their frames in COMM, whatever the encoding.
sf_count_t AiffFrames(const ReadAt& at)
{
  uint64_t pos = 12;
  for (int chunk = 0; chunk < kChunks && pos < kFarthest; ++chunk) {
    unsigned char c[8 + 6];
    if (!Read(at, pos, c, 8)) return -1;
    const uint32_t size = Be32(c + 4);
    if (!std::memcmp(c, "COMM", 4)) return size >= 6 && Read(at, pos + 8, c + 8, 6) ? Be32(c + 8 + 2) : -1;
    pos += 8 + static_cast<uint64_t>(size) + (size & 1);
  }
  return -1;
}

// Sun/NeXT AU, either byte order: a fixed header with the data's size, all
// ones when the writer could not tell it.
sf_count_t AuFrames(const unsigned char* h, bool little)
{
  auto word = [&](int offset) { return little ? Le32(h + offset) : Be32(h + offset); };
  const uint32_t size = word(8), encoding = word(12), channels = word(20);
  int bytes = 0;
  switch (encoding) {
    case 1:   // u-law
    case 2:   // 8-bit
    case 27:  // A-law
      bytes = 1;
      break;
    case 3:
      bytes = 2;
      break;
    case 4:
      bytes = 3;
      break;
    case 5:
    case 6:
      bytes = 4;
      break;
    case 7:
      bytes = 8;
      break;
    default:  // ADPCM and the rest: packed, no fixed frame size
      return -1;
  }
  if (size == UINT32_MAX) return -1;
  return Frames(size, static_cast<uint64_t>(bytes) * channels);
}

// Core Audio Format: desc gives the packet's bytes and frames (0 bytes for
// a variable-size codec), data's 64-bit size is -1 when it runs to the end,
// and its body opens with a 4-byte edit count.
sf_count_t CafFrames(const ReadAt& at)
{
  uint64_t pos = 8;
  uint32_t packetBytes = 0, packetFrames = 0;
  for (int chunk = 0; chunk < kChunks && pos < kFarthest; ++chunk) {
    unsigned char c[12 + 32];
    if (!Read(at, pos, c, 12)) return -1;
    const uint64_t size = Be64(c + 4);
    if (!std::memcmp(c, "desc", 4)) {
      if (size < 32 || !Read(at, pos + 12, c + 12, 32)) return -1;
      packetBytes = Be32(c + 12 + 16);
      packetFrames = Be32(c + 12 + 20);
    } else if (!std::memcmp(c, "data", 4)) {
      if (size == UINT64_MAX || size < 4 || packetFrames == 0) return -1;
      const sf_count_t packets = Frames(size - 4, packetBytes);
      return packets < 0 ||
                     static_cast<uint64_t>(packets) > static_cast<uint64_t>(SF_COUNT_MAX) / packetFrames
                 ? -1
                 : packets * packetFrames;
    }
    if (size >= kFarthest) return -1;
    pos += 12 + size;
  }
  return -1;
}

// 8SVX and 16SV (IFF): libsndfile skips a chunk by its size taken as a
// signed number, so a size of -8 lands back on the chunk itself and its
// reader loops forever. IFF sizes are signed and never negative: a header
// with one is refused before libsndfile sees it. The walk is libsndfile's:
// sizes unpadded, and a VHDR read as its 20 bytes whatever size it states.
// libsndfile's header buffer holds about 100 KB, so it reads no more chunks
// than the walk looks at.
std::string SvxFault(const ReadAt& at)
{
  uint64_t pos = 12;
  for (int chunk = 0; chunk < (1 << 16); ++chunk) {
    unsigned char c[8];
    if (!Read(at, pos, c, 8)) return "";
    const uint32_t size = Be32(c + 4);
    if (size & 0x80000000u) {
      std::string id(reinterpret_cast<char*>(c), 4);
      for (char& ch : id) ch = ch >= ' ' && ch <= '~' ? ch : '?';  // the error stays one printable line
      return "malformed 8SVX file: chunk '" + id + "' states a negative size";
    }
    pos += 8 + (!std::memcmp(c, "VHDR", 4) ? 20 : size);
  }
  return "";
}

// Why libsndfile must not be given a header: it would hang on it; "" if not.
std::string HeaderFault(const ReadAt& at)
{
  unsigned char h[12];
  if (at(0, h, sizeof h) < sizeof h) return "";
  if (!std::memcmp(h, "FORM", 4) && (!std::memcmp(h + 8, "8SVX", 4) || !std::memcmp(h + 8, "16SV", 4)))
    return SvxFault(at);
  return "";
}

sf_count_t StatedFrames(const ReadAt& at)
{
  unsigned char h[28];
  const size_t got = at(0, h, sizeof h);
  if (got < 12) return -1;
  if (!std::memcmp(h + 8, "WAVE", 4)) {
    if (!std::memcmp(h, "RIFF", 4)) return WavFrames(at, true, false);
    if (!std::memcmp(h, "RIFX", 4)) return WavFrames(at, false, false);
    if (!std::memcmp(h, "RF64", 4) || !std::memcmp(h, "BW64", 4)) return WavFrames(at, true, true);
  }
  if (!std::memcmp(h, "FORM", 4) && (!std::memcmp(h + 8, "AIFF", 4) || !std::memcmp(h + 8, "AIFC", 4)))
    return AiffFrames(at);
  if (!std::memcmp(h, "caff", 4)) return CafFrames(at);
  if (got < 24) return -1;
  if (!std::memcmp(h, ".snd", 4)) return AuFrames(h, false);
  if (!std::memcmp(h, "dns.", 4)) return AuFrames(h, true);
  if (got == sizeof h && !std::memcmp(h, "riff", 4) && !std::memcmp(h + 24, "wave", 4)) return W64Frames(at);
  return -1;
}

}  // namespace

sf_count_t HeaderFrames(const void* data, size_t size)
{
  return StatedFrames([data, size](uint64_t offset, unsigned char* to, size_t n) -> size_t {
    if (offset >= size) return 0;
    n = std::min<uint64_t>(n, size - offset);
    std::memcpy(to, static_cast<const unsigned char*>(data) + offset, n);
    return n;
  });
}

sf_count_t HeaderFrames(const std::string& path)
{
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  const sf_count_t frames = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? HeaderFramesAt(fd) : -1;
  close(fd);
  return frames;
}

namespace {

// A regular file's bytes, read at offsets, its position untouched.
ReadAt FileAt(int fd)
{
  return [fd](uint64_t offset, unsigned char* to, size_t n) -> size_t {
    size_t done = 0;
    while (done < n) {
      const ssize_t r = pread(fd, to + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      done += static_cast<size_t>(r);
    }
    return done;
  };
}

}  // namespace

sf_count_t HeaderFramesAt(int fd) { return StatedFrames(FileAt(fd)); }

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

// A stream (FIFO, pipe, socket, device) cannot be read twice, so its head
// is read here first, for the length its header states, and libsndfile
// reads the stream through a pipe of the host's own that a thread fills:
// the head, then the rest as it comes. libsndfile reads it as it reads any
// pipe.
struct AudioReader::Relay {
  // Streams whose header keeps its length further in are not looked for.
  static constexpr size_t kMaxHead = 1 << 20;

  explicit Relay(int source) : mSource(source) {}
  ~Relay()
  {
    // libsndfile is done: a blocked write fails, a wait is woken.
    if (mRead >= 0) close(mRead);
    if (mWake >= 0) {
      const uint64_t one = 1;
      while (write(mWake, &one, sizeof one) < 0 && errno == EINTR) {}
    }
    if (mThread.joinable()) mThread.join();
    if (mWrite >= 0) close(mWrite);
    if (mWake >= 0) close(mWake);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // Up to n bytes of the stream at offset, read into the head as needed.
  size_t At(uint64_t offset, unsigned char* to, size_t n)
  {
    if (offset + n > kMaxHead) return 0;
    while (!mEnded && mHead.size() < offset + n) {
      unsigned char buf[4096];
      const ssize_t r =
          read(mSource, buf, std::min(sizeof buf, static_cast<size_t>(offset + n - mHead.size())));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        mEnded = true;
        mError = r < 0 ? errno : 0;
        break;
      }
      mHead.insert(mHead.end(), buf, buf + r);
    }
    if (offset >= mHead.size()) return 0;
    n = std::min<size_t>(n, mHead.size() - static_cast<size_t>(offset));
    std::memcpy(to, mHead.data() + offset, n);
    return n;
  }

  // The descriptor libsndfile reads; the thread starts filling it.
  int Start()
  {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    mRead = ends[0];
    mWrite = ends[1];
    mWake = eventfd(0, EFD_CLOEXEC);
    if (mWake < 0) return -1;
    // Signals stay with the main thread, and a write to a pipe libsndfile
    // has closed fails with EPIPE instead of raising SIGPIPE.
    sigset_t all, was;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &was);
    mThread = std::thread([this] { Copy(); });
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    return mRead;
  }

  // The errno of a failed read of the stream, else 0.
  int Error() const { return mError.load(); }

private:
  bool Put(const unsigned char* data, size_t n)
  {
    while (n > 0) {
      const ssize_t w = write(mWrite, data, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      data += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }

  void Copy()
  {
    if (Put(mHead.data(), mHead.size()) && !mEnded) {
      std::vector<unsigned char> buf(1 << 16);
      for (;;) {
        pollfd fds[2] = {{mSource, POLLIN, 0}, {mWake, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          break;
        }
        if (fds[1].revents) break;
        const ssize_t r = read(mSource, buf.data(), buf.size());
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r < 0) mError = errno;
        if (r <= 0 || !Put(buf.data(), static_cast<size_t>(r))) break;
      }
    }
    // The end of the stream is the end of libsndfile's pipe.
    close(mWrite);
    mWrite = -1;
  }

  int mSource;
  int mRead = -1, mWrite = -1, mWake = -1;
  std::vector<unsigned char> mHead;
  bool mEnded = false;
  std::atomic<int> mError{0};
  std::thread mThread;
};

AudioReader::Descriptor::~Descriptor()
{
  if (mFd >= 0) close(mFd);
}

AudioReader::AudioReader(const std::string& path, bool raw)
{
  // IN is opened once: a FIFO's bytes can be read only once, and a second
  // open of one whose writer has finished would wait forever. Opened without
  // blocking, so that a device is refused rather than waited on.
  mIn.mFd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (mIn.mFd < 0) Fail("cannot read " + path + ": " + std::strerror(errno));
  // The system's own reason where there is one; libsndfile's for the contents.
  struct stat st;
  if (fstat(mIn.mFd, &st) != 0) Fail("cannot read " + path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) Fail("cannot read " + path + ": " + std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))
    Fail("cannot read " + path + ": not a regular file or a FIFO");
  // A FIFO's writer may come later, as for any reader of a pipe: until one
  // has come, a read would see the end at once. The wait ends when it
  // writes, or closes having written nothing.
  if (S_ISFIFO(st.st_mode)) {
    pollfd p{mIn.mFd, POLLIN, 0};
    while (poll(&p, 1, -1) < 0)
      if (errno != EINTR) Fail("cannot read " + path + ": " + std::strerror(errno));
  }
  if (fcntl(mIn.mFd, F_SETFL, fcntl(mIn.mFd, F_GETFL) & ~O_NONBLOCK) != 0)
    Fail("cannot read " + path + ": " + std::strerror(errno));
  sf_count_t stated = -1;
  int readFrom = mIn.mFd;
  std::string fault;
  if (S_ISREG(st.st_mode)) {
    const ReadAt at = FileAt(mIn.mFd);
    fault = HeaderFault(at);
    stated = StatedFrames(at);
  } else {
    mRelay = std::make_unique<Relay>(mIn.mFd);
    const ReadAt at = [this](uint64_t offset, unsigned char* to, size_t n) {
      return mRelay->At(offset, to, n);
    };
    fault = HeaderFault(at);
    stated = StatedFrames(at);
  }
  if (!fault.empty()) Fail("cannot read " + path + ": " + fault);
  if (mRelay) {
    readFrom = mRelay->Start();
    if (readFrom < 0) Fail("cannot read " + path + ": " + std::strerror(errno));
  }
  mFile = sf_open_fd(readFrom, SFM_READ, &mInfo, SF_FALSE);
  if (!mFile) Fail("cannot read " + path + ": " + sf_strerror(nullptr));
  // A file's length is known, and libsndfile counts what it holds; a
  // stream's is not, and libsndfile's count for one is the header's or a
  // guess, so only the header's own is taken.
  mPromised = mRelay ? stated : std::max(mInfo.frames, stated);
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

std::string AudioReader::Error() const
{
  if (sf_error(mFile)) return sf_strerror(mFile);
  // A stream that failed mid-way reaches libsndfile as an early end.
  const int stream = mRelay ? mRelay->Error() : 0;
  return stream ? std::strerror(stream) : "";
}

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
