#include "AudioHeaders.h"

#include "RegularFile.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

uint32_t Le32(const unsigned char* p)
{
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint32_t Be32(const unsigned char* p)
{
  return p[3] | p[2] << 8 | p[1] << 16 | static_cast<uint32_t>(p[0]) << 24;
}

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

// A 32-bit byte count that a writer which could not go back (its output a
// pipe) leaves in place of the real one: 0, or a value at the very top of
// the field's signed or unsigned range (sox leaves 0x7f000000 in AIFF and
// 0x7ffff000 in WAV, libsndfile all ones in AU). The last 16 MiB below 2
// and 4 GiB are taken for such, whoever wrote them.
bool Placeholder(uint32_t bytes)
{
  constexpr uint32_t kTop = uint32_t{1} << 24;
  return bytes == 0 || (bytes >= 0x80000000u - kTop && bytes < 0x80000000u) || bytes >= 0u - kTop;
}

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
      return Placeholder(size) ? -1 : Frames(size, blockAlign);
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

// AIFF and AIFC state their frames in COMM, whatever the encoding; a
// streaming writer's placeholder shows in SSND's size, before or after it.
sf_count_t AiffFrames(const ReadAt& at)
{
  uint64_t pos = 12;
  sf_count_t frames = -1;
  bool sized = false;
  for (int chunk = 0; chunk < kChunks && pos < kFarthest && !(frames >= 0 && sized); ++chunk) {
    unsigned char c[8 + 6];
    if (!Read(at, pos, c, 8)) break;
    const uint32_t size = Be32(c + 4);
    if (!std::memcmp(c, "COMM", 4)) {
      if (size < 6 || !Read(at, pos + 8, c + 8, 6)) return -1;
      frames = Be32(c + 8 + 2);
    } else if (!std::memcmp(c, "SSND", 4)) {
      if (Placeholder(size)) return -1;
      sized = true;
    }
    pos += 8 + static_cast<uint64_t>(size) + (size & 1);
  }
  return frames;
}

// Sun/NeXT AU, either byte order: a fixed header with the data's size.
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
  if (Placeholder(size)) return -1;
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

}  // namespace

std::string HeaderFault(const ReadAt& at)
{
  unsigned char h[12];
  if (at(0, h, sizeof h) < sizeof h) return "";
  if (!std::memcmp(h, "FORM", 4) && (!std::memcmp(h + 8, "8SVX", 4) || !std::memcmp(h + 8, "16SV", 4)))
    return SvxFault(at);
  return "";
}

// MPEG audio: an ID3v2 tag is skipped (ten bytes of header, a size in four
// 7-bit bytes, ten more when a footer follows), then the first frame's
// header gives where a Layer III encoder puts its Xing or Info header:
// after the side information, whose size follows the version and the
// channel mode (and two bytes of CRC when there is one); a VBRI header is
// 32 bytes in, whatever the mode. Xing and Info count the frames when
// their first flag is set; VBRI always does. A count of 0 is a streaming
// encoder's placeholder, as elsewhere.
bool MpegLengthStated(const ReadAt& at)
{
  unsigned char h[10];
  if (!Read(at, 0, h, sizeof h)) return false;
  uint64_t frame = 0;
  if (!std::memcmp(h, "ID3", 3)) {
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80) return false;
    frame = 10 + (uint64_t{h[6]} << 21 | uint64_t{h[7]} << 14 | uint64_t{h[8]} << 7 | h[9]) +
            (h[5] & 0x10 ? 10 : 0);
    if (!Read(at, frame, h, 4)) return false;
  }
  const int version = h[1] >> 3 & 3, layer = h[1] >> 1 & 3, bitrate = h[2] >> 4, rate = h[2] >> 2 & 3;
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || version == 1 || layer == 0 || bitrate == 15 || rate == 3)
    return false;
  if (layer != 1) return false;  // Layer III's bits are 01
  const bool mpeg1 = version == 3, mono = (h[3] >> 6) == 3, crc = !(h[1] & 1);
  const uint64_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  unsigned char tag[12];
  if (Read(at, frame + 4 + (crc ? 2 : 0) + sideInfo, tag, 12) &&
      (!std::memcmp(tag, "Xing", 4) || !std::memcmp(tag, "Info", 4)))
    return (Be32(tag + 4) & 1) && Be32(tag + 8) != 0;
  unsigned char vbri[18];
  return Read(at, frame + 4 + 32, vbri, sizeof vbri) && !std::memcmp(vbri, "VBRI", 4) && Be32(vbri + 14) != 0;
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

ReadAt MemoryAt(const void* data, size_t size)
{
  return [data, size](uint64_t offset, unsigned char* to, size_t n) -> size_t {
    if (offset >= size) return 0;
    n = std::min<uint64_t>(n, size - offset);
    std::memcpy(to, static_cast<const unsigned char*>(data) + offset, n);
    return n;
  };
}

sf_count_t HeaderFrames(const void* data, size_t size) { return StatedFrames(MemoryAt(data, size)); }

sf_count_t HeaderFrames(const std::string& path)
{
  std::string fault;
  const int fd = OpenRegularFile(path, &fault);
  if (fd < 0) return -1;
  const sf_count_t frames = HeaderFramesAt(fd);
  close(fd);
  return frames;
}

ReadAt FileAt(int fd)
{
  return [fd](uint64_t offset, unsigned char* to, size_t n) { return ReadFileAt(fd, offset, to, n); };
}

sf_count_t HeaderFramesAt(int fd) { return StatedFrames(FileAt(fd)); }

namespace {

// libsndfile writes RF64's header, a PEAK chunk with the time in it, as it
// opens the file, before the chunk can be turned off.
bool ClearPeakTime(int fd, const ReadAt& at, const unsigned char* h)
{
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

// A MAT5 file opens with 116 bytes of text, to which libsndfile adds the
// date and time after the last ", ": the text ends before it, padded with
// spaces as the format pads it.
bool ClearMat5Time(int fd, const ReadAt& at)
{
  constexpr size_t kText = 116;
  unsigned char text[kText];
  if (!Read(at, 0, text, kText)) return true;
  const unsigned char* end = static_cast<const unsigned char*>(std::memchr(text, 0, kText));
  const size_t length = end ? static_cast<size_t>(end - text) : kText;
  size_t comma = length;
  for (size_t i = 0; i + 1 < length; ++i)
    if (text[i] == ',' && text[i + 1] == ' ') comma = i;
  if (comma == length) return true;
  unsigned char tail[kText];
  std::memset(tail, ' ', kText);
  tail[0] = 0;
  const size_t n = length + 1 - comma;  // the time and its NUL
  return pwrite(fd, tail, n, static_cast<off_t>(comma)) == static_cast<ssize_t>(n);
}

}  // namespace

bool ClearTimeStamps(int fd)
{
  const ReadAt at = FileAt(fd);
  unsigned char h[20];
  if (at(0, h, sizeof h) < sizeof h) return true;
  if (!std::memcmp(h + 8, "WAVE", 4)) return ClearPeakTime(fd, at, h);
  if (!std::memcmp(h, "MATLAB 5.0 MAT-file", sizeof h - 1)) return ClearMat5Time(fd, at);
  return true;
}
