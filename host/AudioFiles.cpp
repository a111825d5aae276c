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
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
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

namespace {

// The lossy codecs that decode to floats.
bool DecodesToFloats(int format)
{
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool OnFloatCalls(int format)
{
  const int subtype = format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE || DecodesToFloats(format);
}

bool IsLossy(int format)
{
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_NMS_ADPCM_16:
    case SF_FORMAT_NMS_ADPCM_24:
    case SF_FORMAT_NMS_ADPCM_32:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
      return true;
    default:
      return DecodesToFloats(format);
  }
}

namespace {

// A file in memory, for libsndfile's virtual I/O.
struct Memory {
  std::vector<unsigned char> mBytes;
  sf_count_t mAt = 0;
};

Memory& In(void* p) { return *static_cast<Memory*>(p); }
sf_count_t MemoryLength(void* p) { return static_cast<sf_count_t>(In(p).mBytes.size()); }
sf_count_t MemorySeek(sf_count_t offset, int whence, void* p)
{
  Memory& m = In(p);
  const sf_count_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.mAt : MemoryLength(p);
  if (offset < -from) return -1;
  return m.mAt = from + offset;
}
sf_count_t MemoryRead(void* data, sf_count_t count, void* p)
{
  Memory& m = In(p);
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, MemoryLength(p) - m.mAt));
  if (n > 0) std::memcpy(data, m.mBytes.data() + m.mAt, static_cast<size_t>(n));
  m.mAt += n;
  return n;
}
sf_count_t MemoryWrite(const void* data, sf_count_t count, void* p)
{
  Memory& m = In(p);
  if (m.mAt + count > MemoryLength(p)) m.mBytes.resize(static_cast<size_t>(m.mAt + count));
  std::memcpy(m.mBytes.data() + m.mAt, data, static_cast<size_t>(count));
  m.mAt += count;
  return count;
}
sf_count_t MemoryTell(void* p) { return In(p).mAt; }
SF_VIRTUAL_IO gMemoryIo{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};

// Samples written in a format and read back, through the integer calls,
// every frame that comes back; empty when either fails.
std::vector<int> ReadBack(const SF_INFO& format, const std::vector<int>& samples)
{
  Memory file;
  SF_INFO info = format;
  info.frames = 0;
  SNDFILE* f = sf_open_virtual(&gMemoryIo, SFM_WRITE, &info, &file);
  if (!f) return {};
  const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / format.channels;
  const bool wrote = sf_writef_int(f, samples.data(), frames) == frames;
  if (sf_close(f) != 0 || !wrote) return {};
  file.mAt = 0;
  SF_INFO back{};
  f = sf_open_virtual(&gMemoryIo, SFM_READ, &back, &file);
  if (!f) return {};
  std::vector<int> got;
  if (back.channels == format.channels && back.frames > 0 && back.frames <= 2 * frames + 4096) {
    got.resize(static_cast<size_t>(back.frames * back.channels));
    if (sf_readf_int(f, got.data(), back.frames) != back.frames) got.clear();
  }
  sf_close(f);
  return got;
}

}  // namespace

namespace {

// The frames a format keeps whole: libsndfile writes some in blocks,
// padding the last with whatever its buffer held (PAF's 24-bit samples,
// 8-bit samples in an IFF chunk of even size) or dropping a last block cut
// short (SDS). A steady tone of n frames, for counts that fill no block,
// comes back padded to a multiple of the block or cut to one; 0 when it
// comes back otherwise.
size_t BlockFrames(const SF_INFO& format)
{
  constexpr int kTone = 0x40000000;
  const size_t channels = static_cast<size_t>(format.channels);
  size_t block = 0;
  size_t ends[3];
  const size_t counts[3] = {487, 541, 613};
  for (int i = 0; i < 3; ++i) {
    const size_t n = counts[i];
    const std::vector<int> back = ReadBack(format, std::vector<int>(n * channels, kTone));
    size_t whole = 0;
    while (whole < n && whole * channels < back.size() &&
           std::all_of(back.begin() + static_cast<std::ptrdiff_t>(whole * channels),
                       back.begin() + static_cast<std::ptrdiff_t>((whole + 1) * channels),
                       [](int v) { return std::abs(v - kTone) < kTone / 8; }))
      ++whole;
    const size_t frames = back.size() / channels;
    if (whole < n && frames != n) return 0;
    ends[i] = whole < n ? whole : frames;
    block = std::gcd(block, ends[i]);
  }
  if (block == 0 || block > 4096) return 0;
  for (int i = 0; i < 3; ++i) {
    const size_t cut = counts[i] / block * block, padded = (counts[i] + block - 1) / block * block;
    if (ends[i] != cut && ends[i] != padded) return 0;
  }
  return block;
}

}  // namespace

namespace {

Keeping Probe(const SF_INFO& format)
{
  Keeping none;
  none.bits = 0;
  if (OnFloatCalls(format.format) || IsLossy(format.format) || format.channels < 1) return none;
  // SD2 keeps its resource fork in a file of its own, which a descriptor
  // cannot name: libsndfile would make one called "._" in the working folder.
  SF_INFO check = format;
  if (!sf_format_check(&check) || (format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_SD2) return none;
  const size_t channels = static_cast<size_t>(format.channels), block = BlockFrames(format);
  if (block == 0) return none;
  Keeping k;
  k.blockFrames = static_cast<int>(block);
  // Noise of every size, full scale included; noise that falls in steps
  // from full scale; tones at every level; then noise to a count that fills
  // no block. So a variable-width or companding encoding shows its finest
  // step, and a codec both the frames it compresses and the ones it stores
  // as they are (ALAC's frames are 4096, and its 32-bit frames that start
  // at full scale and compress are what it garbles). Padded with silence to
  // whole blocks, as the writer pads them.
  const size_t stretch = 4096, count = 3 * stretch + 487, lowest = 5;
  std::vector<int> probe{INT32_MAX, 0, 1, -1, INT32_MIN + 1, INT32_MIN};
  uint32_t seed = 12345;
  for (size_t i = probe.size(); i < count * channels; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const size_t frame = i / channels, at = frame % stretch;
    if (frame / stretch == 1) {
      probe.push_back(static_cast<int32_t>(seed) >> (at / 256 % 16));
    } else if (frame / stretch == 2) {
      const double level = std::ldexp(1.0, 30 - static_cast<int>(at / 128 % 24));
      probe.push_back(
          static_cast<int>(level * std::sin(0.01 * static_cast<double>(at * (i % channels + 1)))));
    } else {
      probe.push_back(static_cast<int32_t>(seed) >> (i % 24));
    }
  }
  probe.resize((count + block - 1) / block * block * channels, 0);
  const std::vector<int> once = ReadBack(format, probe);
  if (once.size() != probe.size()) return none;
  int finest = 32;
  for (size_t i = 0; i < once.size(); ++i) {
    if (once[i]) finest = std::min(finest, __builtin_ctz(static_cast<uint32_t>(once[i])));
    // Near what was written: companding loses a few per cent, no more.
    const double error = std::fabs(static_cast<double>(once[i]) - probe[i]);
    if (i != lowest && error > std::fabs(static_cast<double>(probe[i])) / 8 + std::ldexp(2.0, finest))
      return none;
  }
  // What it gave back it must keep, as a bypassed file of it does.
  if (finest == 32 || ReadBack(format, once) != once) return none;
  k.bits = 32 - finest;
  // Negative full scale: some encoders turn it into positive full scale.
  k.fullNegative = once[lowest] <= INT32_MIN / 2;
  return k;
}

}  // namespace

Keeping Keeps(const SF_INFO& format)
{
  // The host converts raw samples itself: all their bits are kept.
  if (const int raw = RawSampleBytes(format.format)) {
    SF_INFO check = format;
    if (sf_format_check(&check)) return Keeping{8 * raw, 1, true};
  }
  // A render asks twice of its output's format, and a probe costs a few
  // milliseconds (tens for FLAC).
  static std::mutex lock;
  static std::map<std::pair<int, int>, Keeping> found;
  const std::pair<int, int> key(format.format, format.channels);
  {
    const std::lock_guard<std::mutex> held(lock);
    const auto known = found.find(key);
    if (known != found.end()) return known->second;
  }
  const Keeping k = Probe(format);
  const std::lock_guard<std::mutex> held(lock);
  return found.emplace(key, k).first->second;
}

int KeptBits(const SF_INFO& format) { return Keeps(format).bits; }

double FullScale(const SF_INFO& format)
{
  const int bits = OnFloatCalls(format.format) ? 0 : KeptBits(format);
  return bits > 0 ? std::ldexp(1.0, bits - 1) : 0.0;
}

namespace {

std::string Lower(std::string s)
{
  for (char& c : s) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}

// OUT's extension, lower case; "" when its name has none.
std::string Extension(const std::string& path)
{
  const size_t slash = path.rfind('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? "" : Lower(name.substr(dot + 1));
}

SF_FORMAT_INFO MajorInfo(int index)
{
  SF_FORMAT_INFO info{};
  info.format = index;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
  return info;
}

SF_FORMAT_INFO SubtypeInfo(int index)
{
  SF_FORMAT_INFO info{};
  info.format = index;
  sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info);
  return info;
}

int Count(int command)
{
  int n = 0;
  sf_command(nullptr, command, &n, sizeof n);
  return n;
}

std::string MajorName(int major)
{
  for (int i = 0; i < Count(SFC_GET_FORMAT_MAJOR_COUNT); ++i) {
    const SF_FORMAT_INFO info = MajorInfo(i);
    if (info.format == major) return info.name;
  }
  return "its format";
}

// The container an extension names: libsndfile's own extensions, and names
// in common use that its list lacks. IN's container where it is one of them
// (WAVEX, NIST and RF64 files are named .wav too), else the first listed.
int ContainerFor(const std::string& ext, int inMajor)
{
  static const struct {
    const char* ext;
    int major;
  } kOtherNames[] = {
      {"wav", SF_FORMAT_RF64},  // RF64 files are customarily named .wav
      {"aif", SF_FORMAT_AIFF}, {"aifc", SF_FORMAT_AIFF}, {"snd", SF_FORMAT_AU},    {"ogg", SF_FORMAT_OGG},
      {"opus", SF_FORMAT_OGG}, {"mp1", SF_FORMAT_MPEG},  {"mp2", SF_FORMAT_MPEG},  {"mp3", SF_FORMAT_MPEG},
      {"svx", SF_FORMAT_SVX},  {"8svx", SF_FORMAT_SVX},  {"nist", SF_FORMAT_NIST}, {"sph", SF_FORMAT_NIST},
  };
  std::vector<int> named;
  for (int i = 0; i < Count(SFC_GET_FORMAT_MAJOR_COUNT); ++i) {
    const SF_FORMAT_INFO info = MajorInfo(i);
    if (ext == Lower(info.extension)) named.push_back(info.format);
  }
  for (const auto& other : kOtherNames)
    if (ext == other.ext) named.push_back(other.major);
  if (named.empty() || std::find(named.begin(), named.end(), inMajor) != named.end()) return inMajor;
  return named.front();
}

// Bits of a sample of each encoding, for the nearest one to IN's; float
// and double rank above every integer width. The lossy codecs that decode
// to floats rank as 24 bits, more than their encoding ever carried.
int Precision(int format)
{
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_DPCM_8:
      return 8;
    case SF_FORMAT_DWVW_12:
      return 12;
    case SF_FORMAT_ALAW:
    case SF_FORMAT_GSM610:
      return 13;
    case SF_FORMAT_ULAW:
      return 14;
    case SF_FORMAT_ALAC_20:
      return 20;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_24:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
      return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32:
      return 32;
    case SF_FORMAT_FLOAT:
      return 33;
    case SF_FORMAT_DOUBLE:
      return 34;
    default:  // 16-bit PCM, DWVW, DPCM and ALAC, and the 16-bit ADPCMs
      return 16;
  }
}

// What an encoding holds of another's samples: a companding one only its
// own steps, coarser than any linear encoding's at full scale.
int Holds(int format)
{
  const int subtype = format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_ULAW || subtype == SF_FORMAT_ALAW ? 7 : Precision(format);
}

bool ReadsBackAsWritten(const SF_INFO& format) { return OnFloatCalls(format.format) || KeptBits(format) > 0; }

}  // namespace

SF_INFO OutputFormat(const SF_INFO& in, const std::string& out, bool* narrower)
{
  const int inMajor = in.format & SF_FORMAT_TYPEMASK;
  const int major = ContainerFor(Extension(out), inMajor);
  if (major == SF_FORMAT_RAW)
    Fail("cannot write " + out +
         ": headerless audio does not say its own format; name a container such as .wav");
  SF_INFO info{};
  info.samplerate = in.samplerate;
  info.channels = in.channels;
  auto takes = [&info, major](int subtype, int endian) {
    info.format = major | subtype | endian;
    return sf_format_check(&info) != 0;
  };
  const int want = Precision(in.format);
  *narrower = false;
  // IN's own encoding, and its byte order in its own container.
  const int subtype = in.format & SF_FORMAT_SUBMASK;
  if (!IsLossy(in.format)) {
    const int endian = major == inMajor ? in.format & SF_FORMAT_ENDMASK : 0;
    if ((takes(subtype, endian) || takes(subtype, 0)) && ReadsBackAsWritten(info)) return info;
  }
  // Else the nearest that reads back as written: the narrowest that holds
  // IN's samples, else the widest, in libsndfile's order among equals.
  std::vector<int> candidates;
  std::string lossy;
  for (int i = 0; i < Count(SFC_GET_FORMAT_SUBTYPE_COUNT); ++i) {
    const SF_FORMAT_INFO sub = SubtypeInfo(i);
    if (!takes(sub.format, 0)) continue;
    if (IsLossy(sub.format)) lossy += (lossy.empty() ? "" : ", ") + std::string(sub.name);
    else candidates.push_back(sub.format);
  }
  std::stable_sort(candidates.begin(), candidates.end(), [want](int a, int b) {
    const int pa = Holds(a), pb = Holds(b);
    if ((pa >= want) != (pb >= want)) return pa >= want;
    return pa >= want ? pa < pb : pa > pb;
  });
  for (int candidate : candidates) {
    if (!takes(candidate, 0) || !ReadsBackAsWritten(info)) continue;
    *narrower = Holds(candidate) < want;
    return info;
  }
  const std::string name = MajorName(major);
  if (candidates.empty() && !lossy.empty())
    Fail("cannot write " + out + ": libsndfile writes " + name + " only in lossy encodings (" + lossy +
         "), which would not keep the samples; name a lossless OUT such as .wav or .flac");
  Fail("cannot write " + out + ": libsndfile writes no " + std::to_string(in.channels) + "-channel " + name +
       " whose samples read back as written");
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

// Why libsndfile cannot read a stream's container from a pipe, which it
// can only read forwards: it reads FLAC from its start again (and loses
// sync), finds no frames in CAF, reads RF64's samples from the wrong place,
// and loops on SDS. "" for the others, which it reads or refuses itself.
std::string PipeFault(const ReadAt& at)
{
  unsigned char h[12];
  if (at(0, h, sizeof h) < sizeof h) return "";
  uint64_t start = 0;
  // An ID3v2 tag before FLAC: ten bytes of header, a size of four 7-bit
  // bytes, and ten more when a footer follows.
  if (!std::memcmp(h, "ID3", 3)) {
    start = 10 + (uint64_t{h[6]} << 21 | uint64_t{h[7]} << 14 | uint64_t{h[8]} << 7 | h[9]) +
            (h[5] & 0x10 ? 10 : 0);
    if (at(start, h, 4) < 4) return "";
  }
  const char* container = nullptr;
  if (!std::memcmp(h, "fLaC", 4)) container = "a FLAC";
  else if (start > 0) return "";
  else if (!std::memcmp(h, "caff", 4)) container = "a CAF";
  else if ((!std::memcmp(h, "RF64", 4) || !std::memcmp(h, "BW64", 4)) && !std::memcmp(h + 8, "WAVE", 4))
    container = "an RF64";
  else if (h[0] == 0xF0 && h[1] == 0x7E && h[3] == 0x01) container = "an SDS";
  if (!container) return "";
  return std::string(container) + " stream cannot be read from a pipe; give a file";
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

namespace {

// libsndfile writes RF64's header, a PEAK chunk with the time in it, as it
// opens the file, before the chunk can be turned off: the time is cleared
// once the file is closed, so that renders of one input are the same bytes.
// False, with errno, when the file cannot be written.
bool ClearPeakTime(int fd)
{
  const ReadAt at = FileAt(fd);
  unsigned char h[12];
  if (at(0, h, sizeof h) < sizeof h || std::memcmp(h + 8, "WAVE", 4)) return true;
  const bool little = std::memcmp(h, "RIFX", 4) != 0;
  uint64_t pos = 12;
  for (int chunk = 0; chunk < kChunks && pos < kFarthest; ++chunk) {
    unsigned char c[8];
    if (!Read(at, pos, c, sizeof c) || !std::memcmp(c, "data", 4)) return true;
    const uint32_t size = little ? Le32(c + 4) : Be32(c + 4);
    if (!std::memcmp(c, "PEAK", 4) && size >= 8) {
      static const unsigned char kNever[4] = {};
      return pwrite(fd, kNever, sizeof kNever, static_cast<off_t>(pos + 8 + 4)) == sizeof kNever;
    }
    pos += 8 + static_cast<uint64_t>(size) + (size & 1);
  }
  return true;
}

}  // namespace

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
// format's range. Integers convert exactly to float, and back to the
// nearest integer, ties to even.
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
  static __m128 Get4(const unsigned char* p)
  {
    return _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static void Put4(unsigned char* p, __m128 w)
  {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_cvtps_epi32(w));
  }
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

std::string InputName(const std::string& path) { return path == kStandardInput ? "standard input" : path; }

AudioReader::AudioReader(const std::string& in, bool raw)
{
  const std::string path = InputName(in);  // as messages name it
  // IN is opened once: a FIFO's bytes can be read only once, and a second
  // open of one whose writer has finished would wait forever. Opened without
  // blocking, so that a device is refused rather than waited on.
  const bool standard = in == kStandardInput;
  if (standard && isatty(STDIN_FILENO)) Fail("standard input is a terminal; pipe or redirect audio into it");
  mIn.mFd = standard ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                     : open(in.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (mIn.mFd < 0) Fail("cannot read " + path + ": " + std::strerror(errno));
  // The system's own reason where there is one; libsndfile's for the contents.
  struct stat st;
  if (fstat(mIn.mFd, &st) != 0) Fail("cannot read " + path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) Fail("cannot read " + path + ": " + std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !(standard && S_ISSOCK(st.st_mode)))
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
  // A file handed over part-read (standard input) is read as a stream from
  // there, since the header checks read a file from its start.
  if (S_ISREG(st.st_mode) && lseek(mIn.mFd, 0, SEEK_CUR) == 0) {
    const ReadAt at = FileAt(mIn.mFd);
    fault = HeaderFault(at);
    stated = StatedFrames(at);
  } else {
    mRelay = std::make_unique<Relay>(mIn.mFd);
    const ReadAt at = [this](uint64_t offset, unsigned char* to, size_t n) {
      return mRelay->At(offset, to, n);
    };
    fault = HeaderFault(at);
    if (fault.empty()) fault = PipeFault(at);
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
  mFloatCalls = OnFloatCalls(mInfo.format);
  if (raw) mRawBytes = RawSampleBytes(mInfo.format);
}

AudioReader::~AudioReader()
{
  if (mFile) sf_close(mFile);
}

sf_count_t AudioReader::Read(void* interleaved, sf_count_t frames)
{
  if (!mRawBytes) {
    const sf_count_t n = mFloatCalls ? sf_readf_float(mFile, static_cast<float*>(interleaved), frames)
                                     : sf_readf_int(mFile, static_cast<int*>(interleaved), frames);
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
  // Integers are left-justified in 32 bits (raw ones in their own width):
  // the scale is a power of two, so the conversion is exact up to 24 bits.
  switch (mRawBytes) {
    case 2:
      return DecodeAs<Pcm16>(in, frames, mInfo.channels, 0x1p-15f, channels);
    case 3:
      return DecodeAs<Pcm24>(in, frames, mInfo.channels, 0x1p-23f, channels);
    case 4:
      return DecodeAs<Pcm32>(in, frames, mInfo.channels, 0x1p-31f, channels);
    default:
      if (mFloatCalls) return DecodeAs<FloatSamples>(in, frames, mInfo.channels, 1.0f, channels);
      return DecodeAs<Int32Samples>(in, frames, mInfo.channels, 0x1p-31f, channels);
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
  mInteger = !OnFloatCalls(format.format);
  const Keeping keeps = mInteger ? Keeps(format) : Keeping{};
  const int bits = keeps.bits;
  if (IsLossy(format.format) || (mInteger && bits == 0)) Failed("its samples would not read back as written");
  mBlockFrames = keeps.blockFrames;
  mFullNegative = keeps.fullNegative;
  SF_INFO info = format;
  info.frames = 0;
  mFile = sf_open_virtual(&gSinkIo, SFM_WRITE, &info, &mSink);
  if (!mFile) Failed(sf_strerror(nullptr));
  // Its time stamp would make two renders of one input differ.
  sf_command(mFile, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  if (mInteger) {
    const double scale = std::ldexp(1.0, bits - 1);
    mFromUnit = static_cast<float>(scale);
    mCeiling = static_cast<float>(scale - 1.0);
    if (mCeiling >= mFromUnit) mCeiling = std::nextafter(mFromUnit, 0.0f);  // 32-bit: 2^31 - 1 rounds up
    mShift = 32 - bits;
  }
  if (raw) mRawBytes = RawSampleBytes(format.format);
}

AudioWriter::~AudioWriter()
{
  if (mFile) sf_close(mFile);
}

void AudioWriter::PadLastBlock()
{
  const sf_count_t pad = (mBlockFrames - mWritten % mBlockFrames) % mBlockFrames;
  if (pad == 0) return;
  const std::vector<int> silence(static_cast<size_t>(pad * mChannels), 0);
  if (sf_writef_int(mFile, silence.data(), pad) != pad) Failed(sf_strerror(mFile));
  mWritten += pad;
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
      if (!mInteger) {
        top = EncodeAs<false, FloatSamples>(channels, mChannels, frames, mFromUnit, mCeiling, out, clipped);
        break;
      }
      top = EncodeAs<true, Int32Samples>(channels, mChannels, frames, mFromUnit, mCeiling, out, clipped);
      // Whole numbers at the kept bits' scale, left-justified as the
      // integer calls take them: exact shifts, which libsndfile undoes.
      for (size_t i = 0, n = static_cast<size_t>(frames) * static_cast<size_t>(mChannels); i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, out + 4 * i, 4);
        v <<= mShift;
        if (v == 0x80000000u && !mFullNegative) v += 1u << mShift;
        std::memcpy(out + 4 * i, &v, 4);
      }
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
  } else if ((mInteger ? sf_writef_int(mFile, static_cast<const int*>(interleaved), frames)
                       : sf_writef_float(mFile, static_cast<const float*>(interleaved), frames)) != frames) {
    Failed(sf_strerror(mFile));
  }
  mWritten += frames;
}

void AudioWriter::Finish()
{
  PadLastBlock();
  const int closed = sf_close(mFile);
  mFile = nullptr;
  if (closed != 0 || mSink.mError) Failed(sf_error_number(closed));
  if (!ClearPeakTime(mSink.mFd)) Failed(std::strerror(errno));
  // Through the descriptor, which needs no other and cannot lose its file.
  SF_INFO check{};
  SNDFILE* back =
      lseek(mSink.mFd, 0, SEEK_SET) == 0 ? sf_open_virtual(&gSinkIo, SFM_READ, &check, &mSink) : nullptr;
  if (back) sf_close(back);
  // Formats of fixed blocks pad the last one with silence.
  if (!back || check.frames < mWritten) Failed("the written file does not read back whole");
}
