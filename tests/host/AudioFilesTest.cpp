// The host's reader and writer of audio files: integer output clipped at
// full scale and counted, the raw sample path giving the samples and file
// bytes of libsndfile's integer calls, a full disk named as such, and
// formats written in blocks.
#include "AudioFiles.h"
#include "FormatProbe.h"
#include "HostError.h"
#include "SampleConverters.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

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
    AudioWriter w(devnull, Format(SF_FORMAT_AIFF | SF_FORMAT_PCM_16), "x.aiff");
    EXPECT_EQ(w.Encode(channels, n, encoded), 1.0);
    // Left-justified in 32 bits, as libsndfile's integer calls take them.
    const int32_t want[] = {-32768, -32768, 16384, 32767, 0, 32767, 8192};
    for (int i = 0; i < n; ++i) {
      int32_t got;
      std::memcpy(&got, &encoded[i], 4);
      EXPECT_EQ(got, static_cast<int32_t>(static_cast<uint32_t>(want[i]) << 16)) << i;
    }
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
// block whose length is no multiple of the vector width. (Integer WAV is
// written raw; its bytes are checked against these floats below.)
TEST(AudioWriter, StereoBlocksEncodeSampleForSampleAsTheRuleSays)
{
  const float odd[] = {0.25f,  -1.0f,   1.0f, NAN,  -2.0f, INFINITY, -INFINITY,  0.99999994f, -0.0f,
                       1e-30f, -0.999f, 0.5f, 3.0f, -NAN,  0.125f,   1.0000001f, -1.0000001f};
  const int n = sizeof odd / sizeof odd[0];
  std::vector<float> left(odd, odd + n), right(n);
  for (int i = 0; i < n; ++i) right[i] = odd[(i * 7 + 3) % n];  // every value beside every other
  const float* channels[] = {left.data(), right.data()};
  const int devnull = open("/dev/null", O_WRONLY);
  for (int format : {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                     SF_FORMAT_WAV | SF_FORMAT_FLOAT}) {
    const double full = FullScale(Format(format));
    const bool integer = full > 0.0;
    const float scale = integer ? (float)full : 1.0f, ceiling = (float)(full - 1.0);
    const int shift = integer ? 32 - static_cast<int>(std::log2(full)) - 1 : 0;
    for (int frames : {n, n - 1, 5, 4, 3, 1}) {
      SF_INFO info = Format(format);
      info.channels = 2;
      AudioWriter w(devnull, info, "x");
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
        if (integer) {
          int32_t got;
          std::memcpy(&got, &encoded[i], 4);
          EXPECT_EQ(got, static_cast<int32_t>(static_cast<uint32_t>(std::lrint(v)) << shift)) << at;
        } else if (std::isnan(v)) {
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

std::string Bytes(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

const int kRawFormats[] = {
    SF_FORMAT_WAV | SF_FORMAT_PCM_16,   SF_FORMAT_WAV | SF_FORMAT_PCM_24,  SF_FORMAT_WAV | SF_FORMAT_PCM_32,
    SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, SF_FORMAT_RF64 | SF_FORMAT_PCM_24,
};

TEST(RawSampleBytes, OnlyLittleEndianPcmOfTheWavFamily)
{
  EXPECT_EQ(RawSampleBytes(SF_FORMAT_WAV | SF_FORMAT_PCM_16), 2);
  EXPECT_EQ(RawSampleBytes(SF_FORMAT_WAVEX | SF_FORMAT_PCM_24), 3);
  EXPECT_EQ(RawSampleBytes(SF_FORMAT_RF64 | SF_FORMAT_PCM_32 | SF_ENDIAN_LITTLE), 4);
  for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, SF_FORMAT_WAV | SF_FORMAT_PCM_U8,
                     SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
                     SF_FORMAT_FLAC | SF_FORMAT_PCM_16})
    EXPECT_EQ(RawSampleBytes(format), 0) << std::hex << format;
}

// Where the host's own conversion could part from libsndfile's: full scale
// and just past it, the half-way points between integer steps (ties round
// to even, so both neighbours of each parity), tiny and non-finite values,
// and noise beyond full scale.
std::vector<float> Signal(double full)
{
  std::vector<float> v = {0.0f,
                          -0.0f,
                          1.0f,
                          -1.0f,
                          std::nextafter(1.0f, 2.0f),
                          std::nextafter(-1.0f, -2.0f),
                          std::nextafter(1.0f, 0.0f),
                          std::nextafter(-1.0f, 0.0f),
                          1e-30f,
                          -1e-30f,
                          1e-40f,
                          -1e-40f,
                          NAN,
                          -NAN,
                          INFINITY,
                          -INFINITY,
                          2.0f,
                          -2.0f};
  for (double k : {0.0, 1.0, 2.0, 3.0, -1.0, -2.0, -3.0, 100.0, 101.0, -101.0, full - 2.0, full - 1.0, -full})
    for (double d : {0.5, -0.5, 0.25, 0.75, 0.4999, 0.5001}) v.push_back(static_cast<float>((k + d) / full));
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed) / 4294967296.0 * 2.0 - 1.0;
  };
  for (int i = 0; i < 2000; ++i) v.push_back(static_cast<float>(1.2 * next()));
  for (int i = 0; i < 2000; ++i) v.push_back(static_cast<float>((std::floor(next() * full) + 0.5) / full));
  return v;
}

// The render's pattern: chunks of several blocks, each block encoded in
// place and each chunk written; both paths must leave the same file bytes
// and report the same peaks and clipped samples.
TEST(AudioWriter, RawSamplesWriteTheBytesOfTheIntegerCalls)
{
  zqtest::TempFolder dir("zq-audio");
  ASSERT_TRUE(dir.Made());
  for (int format : kRawFormats) {
    ASSERT_GT(RawSampleBytes(format), 0);
    const std::vector<float> signal = Signal(FullScale(Format(format)));
    const int n = static_cast<int>(signal.size()), frames = n - 3;
    std::vector<float> left(signal.begin(), signal.begin() + frames), right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) right[i] = signal[(i * 7 + 3) % n];  // every value beside another
    for (int channels : {1, 2}) {
      const std::string what =
          "format " + std::to_string(format) + ", " + std::to_string(channels) + " channels";
      SF_INFO info = Format(format);
      info.channels = channels;
      std::string files[2];
      sf_count_t clipped[2];
      std::vector<double> peaks[2];
      for (int raw = 0; raw < 2; ++raw) {
        files[raw] = dir.Path(std::to_string(raw) + ".wav");
        const int fd = open(files[raw].c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        AudioWriter w(fd, info, "x", raw == 1);
        const int block = 7, chunks[] = {259, 7, 700};
        std::vector<float> buffer(static_cast<size_t>(700 * channels));
        auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
        for (int start = 0, k = 0; start < frames; ++k) {
          const int chunk = std::min(chunks[k % 3], frames - start);
          for (int b = 0; b < chunk; b += block) {
            const float* at[] = {left.data() + start + b, right.data() + start + b};
            peaks[raw].push_back(
                w.Encode(at, std::min(block, chunk - b), bytes + b * channels * w.SampleBytes()));
          }
          w.Write(buffer.data(), chunk);
          start += chunk;
        }
        w.Finish();
        clipped[raw] = w.Clipped();
        close(fd);
      }
      EXPECT_TRUE(Bytes(files[0]) == Bytes(files[1])) << what;
      EXPECT_EQ(Bytes(files[0]).size(), Bytes(files[1]).size()) << what;
      EXPECT_EQ(clipped[0], clipped[1]) << what;
      EXPECT_GT(clipped[1], 0) << what;
      EXPECT_EQ(peaks[0], peaks[1]) << what;
    }
  }
}

struct Decoded {
  sf_count_t frames = 0;
  std::vector<std::vector<float>> samples;
  std::string error;  // the failure to open, or the reader's error at the end
};

Decoded ReadAll(const std::string& path, bool raw)
{
  Decoded d;
  try {
    AudioReader in(path, raw);
    const int channels = in.Info().channels;
    d.samples.resize(static_cast<size_t>(channels));
    const sf_count_t chunk = 37;  // reads end mid-buffer
    const int32_t block = 5;      // decoding starts anywhere in it
    std::vector<float> buffer(static_cast<size_t>(chunk * channels));
    for (sf_count_t n; (n = in.Read(buffer.data(), chunk)) > 0; d.frames += n) {
      for (auto& c : d.samples) c.resize(static_cast<size_t>(d.frames + n));
      for (sf_count_t b = 0; b < n; b += block) {
        std::vector<float*> at;
        for (auto& c : d.samples) at.push_back(c.data() + d.frames + b);
        in.Decode(reinterpret_cast<unsigned char*>(buffer.data()) + b * channels * in.SampleBytes(),
                  static_cast<int32_t>(std::min<sf_count_t>(block, n - b)), at.data());
      }
    }
    d.error = in.Error();
  } catch (const Failure& f) {
    d.error = f.mMessage;
  }
  return d;
}

// Every sample value, extremes included, read raw and converted by the host
// as libsndfile's integer calls give it; also from files cut mid-frame and
// with a chunk after the data, which raw reading must not take for samples.
TEST(AudioReader, RawSamplesReadAsTheIntegerCallsReadThem)
{
  zqtest::TempFolder dir("zq-audio");
  ASSERT_TRUE(dir.Made());
  const std::string whole = dir.Path("whole.wav"), cut = dir.Path("cut.wav");
  for (int format : kRawFormats) {
    const int width = RawSampleBytes(format);
    for (int channels : {1, 2}) {
      const int frames = 1001;
      std::vector<unsigned char> data(static_cast<size_t>(frames * channels * width));
      uint32_t seed = 3;
      for (unsigned char& b : data)
        b = static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24);
      // The most negative and most positive values, and -1 and 1, up front.
      for (int i = 0; i < 4; ++i)
        for (int b = 0; b < width; ++b)
          data[static_cast<size_t>(i * width + b)] =
              static_cast<unsigned char>(i == 0   ? (b == width - 1 ? 0x80 : 0x00)
                                         : i == 1 ? (b == width - 1 ? 0x7F : 0xFF)
                                         : i == 2 ? 0xFF
                                                  : (b == 0 ? 1 : 0));
      SF_INFO info = Format(format);
      info.channels = channels;
      SNDFILE* f = sf_open(whole.c_str(), SFM_WRITE, &info);
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(sf_write_raw(f, data.data(), static_cast<sf_count_t>(data.size())),
                static_cast<sf_count_t>(data.size()));
      sf_set_string(f, SF_STR_TITLE, "a chunk after the data");
      sf_close(f);
      const std::string bytes = Bytes(whole);
      const size_t end = bytes.find("data") + 8 + data.size();
      for (size_t size : {bytes.size(), end - 1, end - static_cast<size_t>(width * channels * 300) - 1,
                          bytes.find("data") + 9, bytes.find("data") + 2}) {
        std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, size);
        const std::string what = "format " + std::to_string(format) + ", " + std::to_string(channels) +
                                 " channels, " + std::to_string(size) + " bytes";
        const Decoded ref = ReadAll(cut, false), got = ReadAll(cut, true);
        EXPECT_EQ(got.frames, ref.frames) << what;
        EXPECT_EQ(got.error, ref.error) << what;
        ASSERT_EQ(got.samples.size(), ref.samples.size()) << what;
        for (size_t c = 0; c < ref.samples.size(); ++c) EXPECT_EQ(got.samples[c], ref.samples[c]) << what;
        if (size == bytes.size()) {
          EXPECT_EQ(got.frames, frames) << what;
          EXPECT_EQ(got.samples[0][0], -1.0f) << what;
          const float top = got.samples[1 % channels][1 / channels];
          // 32-bit: 2^31 - 1 rounds to 2^31 as a float.
          EXPECT_TRUE(top <= 1.0f && top > 0.9999f) << what;
        }
      }
    }
  }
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
      w.Finish();
      ADD_FAILURE() << std::hex << format << " reported success";
    } catch (const Failure& f) {
      EXPECT_EQ(f.mMessage, "cannot write out: No space left on device") << std::hex << format;
    }
    close(full);
  }
}

// Formats that libsndfile writes in blocks: every frame written reads back,
// and the last block is filled with silence, not with what libsndfile's
// buffer held (PAF) or dropped (SDS). Also what the probe finds of them.
TEST(AudioWriter, EveryFrameReadsBackAndALastBlockIsPaddedWithSilence)
{
  struct Case {
    int format, channels;
    int bits, block;  // as the probe finds them
  };
  const Case cases[] = {
      {SF_FORMAT_PAF | SF_FORMAT_PCM_24, 1, 24, 10}, {SF_FORMAT_PAF | SF_FORMAT_PCM_24, 2, 24, 10},
      {SF_FORMAT_SDS | SF_FORMAT_PCM_S8, 1, 14, 60}, {SF_FORMAT_SDS | SF_FORMAT_PCM_16, 1, 21, 40},
      {SF_FORMAT_AIFF | SF_FORMAT_PCM_U8, 1, 8, 2},  {SF_FORMAT_AIFF | SF_FORMAT_ULAW, 1, 14, 2},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 16, 1},  {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 24, 1},
  };
  zqtest::TempFolder dir("zq-audio");
  ASSERT_TRUE(dir.Made());
  const std::string path = dir.Path("blocks");
  for (const Case& c : cases) {
    const std::string what = "format " + std::to_string(c.format) + ", " + std::to_string(c.channels) + " ch";
    SF_INFO info = Format(c.format);
    info.channels = c.channels;
    const Keeping keeps = Keeps(info);
    EXPECT_EQ(keeps.bits, c.bits) << what;
    EXPECT_EQ(keeps.blockFrames, c.block) << what;
    const int frames = 1001;  // fills no block
    std::vector<std::vector<float>> channels(static_cast<size_t>(c.channels));
    for (size_t ch = 0; ch < channels.size(); ++ch)
      for (int i = 0; i < frames; ++i)
        channels[ch].push_back(0.5f * std::sin(0.01f * static_cast<float>(i) * static_cast<float>(ch + 1)) +
                               0.25f);
    const float* at[] = {channels[0].data(), channels.back().data()};
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    {
      AudioWriter w(fd, info, "x");
      std::vector<float> buffer(static_cast<size_t>(frames * c.channels));
      w.Encode(at, frames, buffer.data());
      w.Write(buffer.data(), frames);
      w.Finish();
    }
    close(fd);
    SF_INFO back{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &back);
    ASSERT_NE(f, nullptr) << what;
    EXPECT_EQ(back.frames, (frames + c.block - 1) / c.block * c.block) << what;
    std::vector<float> got(static_cast<size_t>(back.frames * c.channels));
    sf_readf_float(f, got.data(), back.frames);
    sf_close(f);
    double worst = 0.0;
    for (int i = 0; i < frames; ++i)
      for (int ch = 0; ch < c.channels; ++ch)
        worst = std::max(worst, std::fabs(double(got[size_t(i * c.channels + ch)]) - at[ch][i]));
    EXPECT_LT(worst, 0.02) << what;  // u-law's coarsest step near 0.75
    for (size_t i = static_cast<size_t>(frames * c.channels); i < got.size(); ++i)
      EXPECT_EQ(got[i], 0.0f) << what << ", padding sample " << i;
  }
}

// libsndfile writes a float file's header with a peak chunk as it opens it;
// the writer turns the chunk off, and AIFF's shorter header then left that
// chunk's last bytes behind it, read as frames: a file of fewer frames than
// they fill gained some. Every float container holds what was written.
TEST(AudioWriter, AShortFloatFileHoldsOnlyTheFramesWritten)
{
  zqtest::TempFolder dir("zq-audio");
  ASSERT_TRUE(dir.Made());
  const std::string path = dir.Path("short");
  const std::vector<float> tone(8, 0.5f);
  const float* at[] = {tone.data(), tone.data()};
  for (int container : {SF_FORMAT_AIFF, SF_FORMAT_WAV, SF_FORMAT_W64, SF_FORMAT_RF64, SF_FORMAT_CAF})
    for (int subtype : {SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE})
      for (int channels : {1, 2})
        for (int frames : {0, 1, 5}) {
          const std::string what = "format " + std::to_string(container | subtype) + ", " +
                                   std::to_string(channels) + " ch, " + std::to_string(frames) + " frames";
          SF_INFO info = Format(container | subtype);
          info.channels = channels;
          const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
          ASSERT_GE(fd, 0);
          {
            AudioWriter w(fd, info, "x");
            std::vector<float> buffer(16);
            w.Encode(at, frames, buffer.data());
            if (frames > 0) w.Write(buffer.data(), frames);
            w.Finish();
          }
          close(fd);
          SF_INFO back{};
          SNDFILE* f = sf_open(path.c_str(), SFM_READ, &back);
          ASSERT_NE(f, nullptr) << what;
          EXPECT_EQ(back.frames, frames) << what;
          std::vector<float> got(16, 0.0f);
          EXPECT_EQ(sf_readf_float(f, got.data(), 8), frames) << what;
          for (int i = 0; i < frames * channels; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], 0.5f) << what;
          sf_close(f);
        }
}

}  // namespace
