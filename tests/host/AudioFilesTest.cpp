// Audio file pieces of the host: the frame count a header states, integer
// output clipped at full scale and counted, and a full disk named as such.
#include "AudioFiles.h"
#include "HostError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }

// A WAV header (16-bit stereo: 4 bytes a frame) with extra chunks before the data.
std::string Wav(uint32_t dataSize, const std::string& before = "")
{
  std::string fmt = Le16(1) + Le16(2) + Le32(44100) + Le32(176400) + Le16(4) + Le16(16);
  return "RIFF" + Le32(0) + "WAVE" + "fmt " + Le32(16) + fmt + before + "data" + Le32(dataSize) +
         std::string(64, '\0');
}

std::string Aiff(uint32_t frames)
{
  std::string comm = std::string("\0\1", 2) + Be32(frames) + std::string("\0\20", 2) + std::string(10, '\0');
  return "FORM" + Be32(0) + "AIFF" + "COMT" + Be32(3) + "abc" + std::string(1, '\0') + "COMM" + Be32(18) +
         comm;
}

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
      {"AIFF, odd-sized chunk before COMM", Aiff(0x80000000u), 0x80000000LL},
      {"FLAC", "fLaC" + std::string(60, '\0'), -1},
      {"cut inside the header", Wav(400).substr(0, 30), -1},
  };
  char tmpl[] = "/tmp/zq-header-XXXXXX";
  const int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  for (const Case& c : cases) {
    std::ofstream(tmpl, std::ios::binary) << c.bytes;
    EXPECT_EQ(HeaderFrames(tmpl), c.frames) << c.what;
  }
  unlink(tmpl);
  EXPECT_EQ(HeaderFrames("/nonexistent/x.wav"), -1);
}

SF_INFO Format(int format)
{
  SF_INFO info{};
  info.format = format;
  info.channels = 1;
  info.samplerate = 44100;
  return info;
}

TEST(AudioWriter, ClipsIntegerOutputAtFullScaleAndCountsIt)
{
  const float in[] = {-2.0f, -1.0f, 0.5f, 1.0f, NAN, 0.99999f, 0.25f};
  const float* channels[] = {in};
  const int n = 7;
  float encoded[n];
  const int devnull = open("/dev/null", O_WRONLY);
  {
    AudioWriter w(devnull, Format(SF_FORMAT_WAV | SF_FORMAT_PCM_16), "x.wav");
    EXPECT_EQ(w.Encode(channels, n, encoded), 1.0);
    const float want[] = {-32768.0f, -32768.0f, 16384.0f, 32767.0f, 0.0f, 32767.0f, 8192.0f};
    for (int i = 0; i < n; ++i) EXPECT_EQ(encoded[i], want[i]) << i;
    EXPECT_EQ(w.Clipped(), 3);  // -2, 1 and 0.99999 (past 32767)
  }
  {
    AudioWriter w(devnull, Format(SF_FORMAT_WAV | SF_FORMAT_FLOAT), "x.wav");
    EXPECT_EQ(w.Encode(channels, 4, encoded), 2.0);  // a float file holds it all
    EXPECT_EQ(encoded[0], -2.0f);
    EXPECT_EQ(w.Clipped(), 0);
  }
  close(devnull);
}

// Stereo blocks take a vectorised path: every sample, the clip count and the
// peak must come out as the plain rule gives them, in every position of a
// block whose length is no multiple of the vector width.
TEST(AudioWriter, StereoBlocksEncodeSampleForSampleAsTheRuleSays)
{
  const float odd[] = {0.25f,  -1.0f,   1.0f, NAN,  -2.0f, INFINITY, -INFINITY,  0.99999994f, -0.0f,
                       1e-30f, -0.999f, 0.5f, 3.0f, -NAN,  0.125f,   1.0000001f, -1.0000001f};
  const int n = sizeof odd / sizeof odd[0];
  std::vector<float> left(odd, odd + n), right(n);
  for (int i = 0; i < n; ++i) right[i] = odd[(i * 7 + 3) % n];  // every value beside every other
  const float* channels[] = {left.data(), right.data()};
  const int devnull = open("/dev/null", O_WRONLY);
  for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                     SF_FORMAT_WAV | SF_FORMAT_FLOAT}) {
    const double full = PcmScale(format);
    const bool integer = full > 0.0;
    const float scale = integer ? (float)full : 1.0f, ceiling = (float)(full - 1.0);
    for (int frames : {n, n - 1, 5, 4, 3, 1}) {
      SF_INFO info = Format(format);
      info.channels = 2;
      AudioWriter w(devnull, info, "x.wav");
      std::vector<float> encoded(2 * frames);
      const double peak = w.Encode(channels, frames, encoded.data());
      double wantPeak = 0.0;
      sf_count_t wantClipped = 0;
      for (int i = 0; i < 2 * frames; ++i) {
        float v = channels[i % 2][i / 2] * scale;
        if (integer) {
          if (std::isnan(v)) v = 0.0f;
          if (v < -scale || v > ceiling) {
            v = std::min(std::max(v, -scale), ceiling);
            ++wantClipped;
          }
        }
        wantPeak = std::max(wantPeak, (double)std::fabs(v) / scale);
        const std::string at =
            std::to_string(format) + ", " + std::to_string(frames) + " frames, sample " + std::to_string(i);
        if (std::isnan(v)) {
          EXPECT_TRUE(std::isnan(encoded[i])) << at;
        } else {
          EXPECT_EQ(encoded[i], v) << at;
          EXPECT_EQ(std::signbit(encoded[i]), std::signbit(v)) << at;
        }
      }
      EXPECT_EQ(peak, wantPeak) << format << " " << frames;
      EXPECT_EQ(w.Clipped(), wantClipped) << format << " " << frames;
    }
  }
  close(devnull);
}

TEST(AudioWriter, AFullDiskIsNamedNotADecoderMessage)
{
  for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_24, SF_FORMAT_FLAC | SF_FORMAT_PCM_16}) {
    const int full = open("/dev/full", O_RDWR);
    ASSERT_GE(full, 0);
    std::vector<float> v(44100, 0.25f), encoded(44100);
    const float* channels[] = {v.data()};
    try {
      AudioWriter w(full, Format(format), "out");
      w.Encode(channels, 44100, encoded.data());
      w.Write(encoded.data(), 44100);
      w.Finish("/dev/full");
      ADD_FAILURE() << std::hex << format << " reported success";
    } catch (const Failure& f) {
      EXPECT_EQ(f.mMessage, "cannot write out: No space left on device") << std::hex << format;
    }
    close(full);
  }
}

}  // namespace
