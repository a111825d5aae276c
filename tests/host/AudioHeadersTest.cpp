// What the host reads of headers itself: the frame count a header states,
// from a path, a descriptor and memory alike.
#include "AudioHeaders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include <string>

namespace {

std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }
std::string Be16(uint16_t v) { return {char(v >> 8), char(v)}; }
std::string Le64(uint64_t v) { return Le32(uint32_t(v)) + Le32(uint32_t(v >> 32)); }
std::string Be64(uint64_t v) { return Be32(uint32_t(v >> 32)) + Be32(uint32_t(v)); }

// A 16-bit stereo format chunk's body (4 bytes a frame), or another tag's.
std::string WaveFormat(uint16_t tag = 1)
{
  return Le16(tag) + Le16(2) + Le32(44100) + Le32(176400) + Le16(4) + Le16(16);
}

// A WAV header (16-bit stereo: 4 bytes a frame) with extra chunks before the data.
std::string Wav(uint32_t dataSize, const std::string& before = "", uint16_t tag = 1)
{
  return "RIFF" + Le32(0) + "WAVE" + "fmt " + Le32(16) + WaveFormat(tag) + before + "data" + Le32(dataSize) +
         std::string(64, '\0');
}

std::string Rifx(uint32_t dataSize)
{
  const std::string fmt = Be16(1) + Be16(2) + Be32(44100) + Be32(176400) + Be16(4) + Be16(16);
  return "RIFX" + Be32(0) + "WAVE" + "fmt " + Be32(16) + fmt + "data" + Be32(dataSize) +
         std::string(64, '\0');
}

// RF64: the data chunk's own size is all ones and ds64 holds the real one.
std::string Rf64(uint64_t dataSize, uint32_t chunkSize = 0xFFFFFFFF)
{
  const std::string ds64 = Le64(0) + Le64(dataSize) + Le64(0) + Le32(0);
  return "RF64" + Le32(0xFFFFFFFF) + "WAVE" + "ds64" + Le32(28) + ds64 + "fmt " + Le32(16) + WaveFormat() +
         "data" + Le32(chunkSize) + std::string(64, '\0');
}

// Wave64: GUID-named chunks whose sizes count their 24-byte header.
std::string W64(uint64_t dataSize, const std::string& junk = "")
{
  const std::string tail("\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A", 12);
  const std::string riff("riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00", 16);
  std::string junkChunk;
  if (!junk.empty())
    junkChunk = "junk" + tail + Le64(24 + junk.size()) + junk + std::string((8 - junk.size() % 8) % 8, '\0');
  return riff + Le64(0) + "wave" + tail + "fmt " + tail + Le64(24 + 16) + WaveFormat() + junkChunk + "data" +
         tail + Le64(dataSize + 24) + std::string(64, '\0');
}

// AU, either byte order: encoding 3 is 16-bit, 23 an ADPCM.
std::string Au(uint32_t dataSize, uint32_t encoding, uint32_t channels, bool little = false)
{
  auto w = [little](uint32_t v) { return little ? Le32(v) : Be32(v); };
  return (little ? "dns." : ".snd") + w(24) + w(dataSize) + w(encoding) + w(44100) + w(channels) +
         std::string(64, '\0');
}

// CAF: packets of packetBytes holding packetFrames each; data's body opens
// with a 4-byte edit count.
std::string Caf(uint64_t dataSize, uint32_t packetBytes = 4, uint32_t packetFrames = 1)
{
  const std::string desc = Be64(0x40E5888000000000ULL) + "lpcm" + Be32(0) + Be32(packetBytes) +
                           Be32(packetFrames) + Be32(2) + Be32(16);
  return std::string("caff\0\1\0\0", 8) + "desc" + Be64(32) + desc + "free" + Be64(5) + std::string(5, '\0') +
         "data" + Be64(dataSize) + std::string(68, '\0');
}

// AIFF with an SSND chunk of ssnd bytes after COMM (none when 0), or before
// it when first.
std::string Aiff(uint32_t frames, uint32_t ssnd = 0, bool first = false)
{
  std::string comm = std::string("\0\1", 2) + Be32(frames) + std::string("\0\20", 2) + std::string(10, '\0');
  const std::string sound = ssnd ? "SSND" + Be32(ssnd) + std::string(16, '\0') : "";
  return "FORM" + Be32(0) + "AIFF" + "COMT" + Be32(3) + "abc" + std::string(1, '\0') + (first ? sound : "") +
         "COMM" + Be32(18) + comm + (first ? "" : sound);
}

// Every container whose header states a length is read for it, from a
// path, a descriptor and memory alike; sizes that mean "unknown", counts
// no file could hold and compressed layouts say nothing.
TEST(HeaderFrames, AreWhatTheHeaderStates)
{
  struct Case {
    const char* what;
    std::string bytes;
    sf_count_t frames;
  };
  const Case cases[] = {
      {"WAV", Wav(400), 100},
      {"WAV, odd-sized chunk before the data", Wav(400, "LIST" + Le32(3) + "abc" + std::string(1, '\0')),
       100},
      {"WAV of unknown length (0)", Wav(0), -1},
      {"WAV of unknown length (all ones)", Wav(0xFFFFFFFF), -1},
      {"WAV, IMA ADPCM (blocks, not frames)", Wav(400, "", 0x11), -1},
      {"WAVEX", Wav(400, "", 0xFFFE), 100},
      {"RIFX", Rifx(400), 100},
      {"RF64", Rf64(400), 100},
      {"RF64 claiming 2^60 frames", Rf64(uint64_t{4} << 60), sf_count_t{1} << 60},
      {"RF64 claiming 2^64 - 4 bytes", Rf64(~uint64_t{3}), sf_count_t{0x3FFFFFFFFFFFFFFF}},
      {"RF64 of unknown length", Rf64(0xFFFFFFFFFFFFFFFFULL), -1},
      {"RF64 with a 32-bit data size", Rf64(0, 800), 200},
      {"W64", W64(400), 100},
      {"W64 with a chunk before the data", W64(400, "abc"), 100},
      {"W64 claiming 2^62 bytes", W64(uint64_t{1} << 62), -1},
      {"AU", Au(400, 3, 2), 100},
      {"AU, little-endian", Au(400, 3, 1, true), 200},
      {"AU of unknown length", Au(0xFFFFFFFF, 3, 2), -1},
      {"AU, ADPCM", Au(400, 23, 1), -1},
      {"AU with no channels", Au(400, 3, 0), -1},
      {"CAF", Caf(404), 100},
      {"CAF of unknown length", Caf(0xFFFFFFFFFFFFFFFFULL), -1},
      {"CAF of a variable-size codec", Caf(404, 0, 4096), -1},
      {"CAF of packets too many to count", Caf(uint64_t{1} << 61, 1, 0x10000), -1},
      {"AIFF, odd-sized chunk before COMM", Aiff(0x80000000u), 0x80000000LL},
      {"AIFF with its sound", Aiff(100, 208), 100},
      // What streaming writers leave where the length goes: 0, all ones, or
      // the top of the 32-bit field's signed or unsigned range.
      {"AIFF as sox streams it", Aiff(0x7f000000 / 6, 0x7f000008), -1},
      {"AIFF as sox streams it, SSND first", Aiff(0x7f000000 / 6, 0x7f000008, true), -1},
      {"AIFF whose SSND states 4 GiB less 8", Aiff(100, 0xfffffff8), -1},
      {"AIFF whose SSND states 16 MiB short of 2 GiB, less one", Aiff(100, 0x7effffff), 100},
      {"WAV as sox streams it", Wav(0x7ffff000), -1},
      {"WAV stating 2 GiB less 4", Wav(0x7ffffffc), -1},
      {"WAV stating 16 MiB short of 2 GiB, less 4", Wav(0x7efffffc), 0x1fbfffff},
      {"WAV stating 2 GiB", Wav(0x80000000u), 0x20000000},
      {"WAV stating 4 GiB less 16 MiB, less 4", Wav(0xfefffffc), 0x3fbfffff},
      {"WAV stating 4 GiB less 16 MiB", Wav(0xff000000), -1},
      {"AU stating 2 GiB less 16 MiB", Au(0x7f000000, 3, 2), -1},
      {"AU stating 0", Au(0, 3, 2), -1},
      {"RIFX as sox streams WAV", Rifx(0x7ffff000), -1},
      {"FLAC", "fLaC" + std::string(60, '\0'), -1},
      {"cut inside the header", Wav(400).substr(0, 30), -1},
      {"RF64 cut inside ds64", Rf64(400).substr(0, 24), -1},
      {"W64 cut inside the header", W64(400).substr(0, 30), -1},
  };
  zqtest::TempFolder dir("zq-header");
  ASSERT_TRUE(dir.Made());
  const std::string file = dir.Path("header");
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::binary) << c.bytes;
    EXPECT_EQ(HeaderFrames(file), c.frames) << c.what;
    EXPECT_EQ(HeaderFrames(c.bytes.data(), c.bytes.size()), c.frames) << c.what;
    const int in = open(file.c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    EXPECT_EQ(HeaderFramesAt(in), c.frames) << c.what;
    EXPECT_EQ(lseek(in, 0, SEEK_CUR), 0) << c.what << ": the descriptor's position moved";
    close(in);
  }
  EXPECT_EQ(HeaderFrames("/nonexistent/x.wav"), -1);
}

}  // namespace

namespace {

// The first frame of an MPEG audio stream: its 4-byte header (MPEG-1 or 2,
// Layer III unless layer says otherwise, stereo or mono, with or without a
// CRC), then tag at offset bytes into the frame, padded to a frame's size.
std::string MpegFrame(bool mpeg1, bool mono, const std::string& tag, size_t offset, bool crc = false,
                      int layer = 1)
{
  std::string frame = {char(0xFF), char(0xE0 | (mpeg1 ? 3 : 2) << 3 | layer << 1 | (crc ? 0 : 1)), char(0x90),
                       char(mono ? 0xC0 : 0x00)};
  frame += std::string(offset - 4, '\0') + tag;
  return frame + std::string(418 - frame.size(), '\0');
}

// A Xing (or Info) header counting frames when flags has its first bit.
std::string Xing(uint32_t flags = 0xF, uint32_t frames = 45, const char* id = "Xing")
{
  return id + Be32(flags) + Be32(frames) + Be32(5000);
}

std::string Vbri(uint32_t frames = 45)
{
  return "VBRI" + Be16(1) + Be16(576) + Be16(75) + Be32(5000) + Be32(frames);
}

// An ID3v2 tag of size bytes of body (in 7-bit bytes), with a footer's ten
// more when footer is set.
std::string Id3(uint32_t size, bool footer = false)
{
  return std::string("ID3\4\0", 5) + char(footer ? 0x10 : 0) + char(size >> 21 & 0x7F) +
         char(size >> 14 & 0x7F) + char(size >> 7 & 0x7F) + char(size & 0x7F) +
         std::string(size + (footer ? 10 : 0), 'x');
}

// Whether the length is stated is read where each version and channel mode
// puts the side information's end, after an ID3v2 tag too; a header without
// a frame count, another layer's frame, a broken tag and a cut stream state
// none.
TEST(MpegLengthStated, OnlyFromAFrameCountInTheFirstFramesHeader)
{
  struct Case {
    const char* what;
    std::string bytes;
    bool stated;
  };
  const Case cases[] = {
      {"MPEG-1 stereo, Xing", MpegFrame(true, false, Xing(), 36), true},
      {"MPEG-1 stereo, Info", MpegFrame(true, false, Xing(0xF, 45, "Info"), 36), true},
      {"MPEG-1 mono, Xing", MpegFrame(true, true, Xing(), 21), true},
      {"MPEG-2 stereo, Xing", MpegFrame(false, false, Xing(), 21), true},
      {"MPEG-2 mono, Xing", MpegFrame(false, true, Xing(), 13), true},
      {"MPEG-1 stereo with a CRC, Xing", MpegFrame(true, false, Xing(), 38, true), true},
      {"VBRI", MpegFrame(true, false, Vbri(), 36), true},
      {"after an ID3v2 tag", Id3(300) + MpegFrame(true, false, Xing(), 36), true},
      {"after an ID3v2 tag with a footer", Id3(300, true) + MpegFrame(true, false, Xing(), 36), true},
      {"Xing without its frames flag", MpegFrame(true, false, Xing(0xE), 36), false},
      {"Xing counting 0 frames", MpegFrame(true, false, Xing(0xF, 0), 36), false},
      {"VBRI counting 0 frames", MpegFrame(true, false, Vbri(0), 36), false},
      {"Xing where a mono frame's would be, in a stereo one", MpegFrame(true, false, Xing(), 21), false},
      {"Xing where a stereo frame's would be, in a mono one", MpegFrame(true, true, Xing(), 36), false},
      {"Xing where it would be without the CRC", MpegFrame(true, false, Xing(), 36, true), false},
      {"no header", MpegFrame(true, false, "", 36), false},
      {"Layer II", MpegFrame(true, false, Xing(), 36, false, 2), false},
      {"no frame after the ID3v2 tag", Id3(300) + "junk" + MpegFrame(true, false, Xing(), 36), false},
      {"an ID3v2 size that is not 7-bit",
       std::string("ID3\4\0\0\0\0\x82\0", 10) + MpegFrame(true, false, Xing(), 36), false},
      {"cut inside the Xing header", MpegFrame(true, false, Xing(), 36).substr(0, 44), false},
      {"cut inside the frame's header", MpegFrame(true, false, Xing(), 36).substr(0, 3), false},
      {"a WAV", Wav(400), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MpegLengthStated(MemoryAt(c.bytes.data(), c.bytes.size())), c.stated) << c.what;
}

}  // namespace
