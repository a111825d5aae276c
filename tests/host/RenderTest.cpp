// The render streams the file in chunks of many host blocks; the plug-in
// still gets blocks of the quantum, so the output and the meter are the same
// whatever the chunk size, down to one block a read as a host without chunks
// would do.
#include "HostArgs.h"
#include "HostModule.h"
#include "Render.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

std::string Bytes(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<float> Samples(const std::string& path)
{
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<float> v(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(f, v.data(), info.frames);
  sf_close(f);
  return v;
}

void WriteNoise(const std::string& path, int format, int channels, int frames)
{
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = 48000;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<float> v(static_cast<size_t>(frames * channels));
  uint32_t seed = 1;
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = 0.9f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  sf_writef_float(f, v.data(), frames);
  sf_close(f);
}

TEST(Render, OutputIsTheSameWhateverTheChunkSize)
{
  const zqtest::TempFolder folder("zq-render");
  ASSERT_TRUE(folder.Made());
  const std::string& dir = folder.Path();
  struct File {
    const char* name;
    int format, channels;
    bool sameBytes;  // a float WAV's peak chunk carries the time it was written
  };
  const File files[] = {
      {"s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, true},
      {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, true},
      {"m24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, true},
      {"s32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, true},
      {"m24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, true},
      {"sf.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, false},
  };
  for (const File& file : files) {
    const std::string in = dir + "/" + file.name;
    WriteNoise(in, file.format, file.channels, 10007);
    for (int32_t quantum : {0, 100}) {
      HostModule module;
      HostModule::Options o;
      o.quantum = quantum;
      std::string error;
      ASSERT_TRUE(module.Load(ZQ_MODULE_PATH, o, &error)) << error;
      RenderArgs a;
      a.in = in;
      a.quiet = true;
      a.quantum = quantum;
      a.sets = {"Drive=5", "Tone=3"};
      const int32_t block = quantum > 0 ? quantum : 32;
      // One block a read: the reference, as a host without chunks renders.
      a.out = dir + "/ref-" + file.name;
      a.chunkFrames = block;
      const RenderReport ref = Render(module, a);
      for (int32_t chunk : {1, 3 * block + 1, 4096, 1 << 20}) {
        a.out = dir + "/chunk-" + file.name;
        a.chunkFrames = chunk;
        const RenderReport got = Render(module, a);
        const std::string what = std::string(file.name) + ", quantum " + std::to_string(quantum) +
                                 ", chunk " + std::to_string(chunk);
        EXPECT_EQ(Samples(a.out), Samples(dir + "/ref-" + file.name)) << what;
        // The meter moves once per block: the same value means the same blocks.
        EXPECT_EQ(got.meter, ref.meter) << what;
        EXPECT_EQ(got.peak, ref.peak) << what;
        EXPECT_EQ(got.frames, 10007) << what;
        if (file.sameBytes) {
          EXPECT_EQ(Bytes(a.out), Bytes(dir + "/ref-" + file.name)) << what;
        }
      }
    }
  }
}

}  // namespace
