// The render streams the file in chunks of many host blocks; the plug-in
// still gets blocks of the quantum, so the output and the meter are the same
// whatever the chunk size, down to one block a read as a host without chunks
// would do. Bypassed, every format libsndfile writes comes back sample for
// sample, or is refused; two renders of one input are the same bytes.
#include "FormatProbe.h"
#include "HostArgs.h"
#include "HostError.h"
#include "HostModule.h"
#include "Render.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>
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

// With tagged, a title, an artist and a date too.
void WriteNoise(const std::string& path, int format, int channels, int frames, bool tagged = false)
{
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = 48000;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  if (tagged) {
    sf_set_string(f, SF_STR_TITLE, "Noise");
    sf_set_string(f, SF_STR_ARTIST, "The Tests");
    sf_set_string(f, SF_STR_DATE, "2024-01-02");
  }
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
  };
  const File files[] = {
      {"s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},   {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2},
      {"m24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1},   {"s32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2},
      {"m24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1}, {"sf.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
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
      CommandOptions a;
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
        EXPECT_EQ(Bytes(a.out), Bytes(dir + "/ref-" + file.name)) << what;
      }
    }
  }
}

}  // namespace

namespace {

struct Loaded {
  HostModule module;
  Loaded()
  {
    std::string error;
    EXPECT_TRUE(module.Load(ZQ_MODULE_PATH, HostModule::Options{}, &error)) << error;
  }
};

// Every sample of a file through libsndfile's integer calls (its own scale),
// or its float calls for formats that carry floats.
struct Contents {
  SF_INFO info{};
  std::vector<int> ints;
  std::vector<float> floats;
};

Contents Read(const std::string& path)
{
  Contents c;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &c.info);
  if (!f) return c;
  const size_t n = static_cast<size_t>(c.info.frames * c.info.channels);
  if (OnFloatCalls(c.info.format)) {
    c.floats.resize(n);
    sf_readf_float(f, c.floats.data(), c.info.frames);
  } else {
    c.ints.resize(n);
    sf_readf_int(f, c.ints.data(), c.info.frames);
  }
  sf_close(f);
  return c;
}

// Noise over the whole range, both extremes included, in a count of
// frames that fills no format's block; 0 frames when libsndfile cannot
// make the file.
sf_count_t WriteFullRange(const std::string& path, int format, int channels)
{
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = 48000;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return 0;
  const sf_count_t frames = 3001;
  std::vector<int> ints(static_cast<size_t>(frames * channels));
  std::vector<float> floats(ints.size());
  uint32_t seed = 99;
  for (size_t i = 0; i < ints.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Loud and quiet stretches, so companding and variable-width encodings
    // use every step size.
    ints[i] = i < 2 ? (i == 0 ? INT32_MIN : INT32_MAX) : static_cast<int32_t>(seed) >> (i / 300 % 20);
    floats[i] = static_cast<float>(ints[i]) * 0x1p-31f * 1.25f;
  }
  const sf_count_t wrote = OnFloatCalls(format) ? sf_writef_float(f, floats.data(), frames)
                                                : sf_writef_int(f, ints.data(), frames);
  sf_close(f);
  return wrote == frames ? Read(path).info.frames : 0;
}

std::string Extension(int major)
{
  const int count = [] {
    int n = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &n, sizeof n);
    return n;
  }();
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
    if (info.format == major) return info.extension;
  }
  return "";
}

// Each container libsndfile writes (its info), each encoding it writes
// there (the subtype's info) and each channel count of 1 and 2 it takes, as
// one format: what the tables over every format go through.
void ForEachFormat(const std::function<void(const SF_FORMAT_INFO& major, const SF_INFO& format,
                                            const std::string& what)>& each)
{
  int majors = 0, subtypes = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &majors, sizeof majors);
  sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &subtypes, sizeof subtypes);
  for (int m = 0; m < majors; ++m) {
    SF_FORMAT_INFO major{};
    major.format = m;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &major, sizeof major);
    for (int s = 0; s < subtypes; ++s) {
      SF_FORMAT_INFO subtype{};
      subtype.format = s;
      sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &subtype, sizeof subtype);
      for (int channels : {1, 2}) {
        SF_INFO check{};
        check.format = major.format | subtype.format;
        check.channels = channels;
        check.samplerate = 48000;
        if (sf_format_check(&check))
          each(major, check,
               std::string(major.name) + ", " + subtype.name + ", " + std::to_string(channels) + " channels");
      }
    }
  }
}

}  // namespace

// Each encoding of each container libsndfile writes, mono and stereo where
// it takes them, rendered bypassed to a name of the same container: the
// output holds the input's samples, one for one (up to 24 bits; wider ones
// pass the host's 32-bit floats), followed by silence only where a format
// pads its last block. An encoding the host does not write comes back in the
// nearest one the container keeps exact; a container with none is refused.
TEST(Render, BypassKeepsEveryFormatSampleForSampleOrRefusesIt)
{
  const zqtest::TempFolder folder("zq-formats");
  ASSERT_TRUE(folder.Made());
  Loaded host;
  int subtypes = 0, rendered = 0;
  sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &subtypes, sizeof subtypes);
  ForEachFormat([&](const SF_FORMAT_INFO& major, const SF_INFO& format, const std::string& what) {
    const int channels = format.channels;
    if (major.format == SF_FORMAT_RAW) return;  // refused: see OutputFormat's tests
    SF_INFO check = format;
    const std::string ext = Extension(major.format);
    CommandOptions a;
    a.in = folder.Path("in." + ext);
    a.out = folder.Path("out." + ext);
    a.quiet = true;
    a.bypass = true;
    // Some encodings libsndfile lists but cannot make here (MPEG in
    // WAV, 12-bit DWVW): nothing to render.
    if (WriteFullRange(a.in, check.format, channels) == 0) return;
    const Contents in = Read(a.in);
    bool lossyOnly = true;
    for (int t = 0; t < subtypes; ++t) {
      SF_FORMAT_INFO other{};
      other.format = t;
      sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &other, sizeof other);
      SF_INFO o = check;
      o.format = major.format | other.format;
      lossyOnly = lossyOnly && (!sf_format_check(&o) || IsLossy(other.format));
    }
    try {
      Render(host.module, a);
      EXPECT_FALSE(lossyOnly) << what << ": rendered";
    } catch (const Failure& f) {
      // libsndfile finds SD2's resource fork, and a bare MPEG stream,
      // by the file's name, which the host's one descriptor lacks.
      if (f.mMessage.rfind("cannot read " + a.in, 0) == 0) {
        EXPECT_TRUE(major.format == SF_FORMAT_SD2 || major.format == SF_FORMAT_MPEG)
            << what << ": " << f.mMessage;
        return;
      }
      EXPECT_TRUE(lossyOnly) << what << ": " << f.mMessage;
      EXPECT_NE(f.mMessage.find("only in lossy encodings"), std::string::npos) << what << ": " << f.mMessage;
      return;
    }
    ++rendered;
    const Contents out = Read(a.out);
    EXPECT_EQ(out.info.format & SF_FORMAT_TYPEMASK, major.format) << what;
    if (!IsLossy(check.format) && KeptBits(in.info) > 0) {
      EXPECT_EQ(out.info.format, in.info.format) << what;
    }
    ASSERT_GE(out.info.frames, in.info.frames) << what;
    const size_t n = static_cast<size_t>(in.info.frames * channels);
    const bool wide = KeptBits(in.info) > 24;
    size_t differ = 0, loud = 0;
    for (size_t i = 0; i < n; ++i) {
      // Both files on the same calls: the input's samples are what the
      // host read, the output's what it wrote.
      const float x = in.floats.empty() ? static_cast<float>(in.ints[i]) * 0x1p-31f : in.floats[i];
      const float y = out.floats.empty() ? static_cast<float>(out.ints[i]) * 0x1p-31f : out.floats[i];
      // Past 24 bits the host's floats round, and 2^31 - 1 rounds to
      // 2^31, past full scale: it is clipped.
      differ += !(x == y || (wide && x == 1.0f && y == std::nextafter(1.0f, 0.0f)));
      loud += std::fabs(x) > 0.25f;
    }
    EXPECT_EQ(differ, 0u) << what;
    if (!OnFloatCalls(in.info.format) && KeptBits(in.info) == 0 && !IsLossy(in.info.format)) {
      return;  // libsndfile could not make the input as written: see below
    }
    EXPECT_GT(loud, n / 100) << what << ": too quiet a test";
    for (size_t i = n; i < out.ints.size() + out.floats.size(); ++i)
      EXPECT_EQ(out.ints.empty() ? out.floats[i] : out.ints[i], 0) << what << ": padding at " << i;
  });
  EXPECT_GT(rendered, 150);
}

// Standard input on a pipe, fed by a thread of the test's own, as a shell
// pipeline feeds `zarquel-host render -`; standard input is put back after.
class PipedStandardInput {
public:
  explicit PipedStandardInput(std::string bytes)
  {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    mSaved = dup(STDIN_FILENO);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    mWriter = std::thread([fd = ends[1], bytes = std::move(bytes)] {
      // A reader gone early fails the write (EPIPE) instead of raising SIGPIPE.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close(fd);
    });
  }
  ~PipedStandardInput()
  {
    dup2(mSaved, STDIN_FILENO);
    close(mSaved);
    mWriter.join();
  }
  PipedStandardInput(const PipedStandardInput&) = delete;
  PipedStandardInput& operator=(const PipedStandardInput&) = delete;

private:
  int mSaved = -1;
  std::thread mWriter;
};

// Every format libsndfile writes, read from a pipe on standard input (as
// `cat F | zarquel-host render - OUT`), renders as the file named does: the
// same frames and bytes into OUT, or the same refusal.
TEST(Render, EveryFormatReadsThroughAPipeAsItReadsByName)
{
  const zqtest::TempFolder folder("zq-piped");
  ASSERT_TRUE(folder.Made());
  Loaded host;
  int rendered = 0;
  ForEachFormat([&](const SF_FORMAT_INFO& major, const SF_INFO& format, const std::string& what) {
    const int channels = format.channels;
    const std::string in = folder.Path("in." + Extension(major.format));
    if (WriteFullRange(in, format.format, channels) == 0) return;
    CommandOptions a;
    a.quiet = true;
    RenderReport reports[2];
    std::string errors[2];
    for (int piped = 0; piped < 2; ++piped) {
      a.in = piped ? "-" : in;
      a.out = folder.Path(piped ? "piped.wav" : "named.wav");
      std::unique_ptr<PipedStandardInput> pipe;
      if (piped) pipe = std::make_unique<PipedStandardInput>(Bytes(in));
      try {
        reports[piped] = Render(host.module, a);
      } catch (const Failure& f) {
        errors[piped] = f.mMessage;
      }
    }
    // The messages name IN each in its own way.
    for (size_t at; (at = errors[0].find(in)) != std::string::npos;)
      errors[0].replace(at, in.size(), "standard input");
    EXPECT_EQ(errors[1], errors[0]) << what;
    if (!errors[0].empty() || !errors[1].empty()) return;
    ++rendered;
    EXPECT_EQ(reports[1].frames, reports[0].frames) << what;
    EXPECT_EQ(reports[1].peak, reports[0].peak) << what;
    EXPECT_TRUE(Bytes(folder.Path("piped.wav")) == Bytes(folder.Path("named.wav"))) << what;
    unlink(folder.Path("piped.wav").c_str());
    unlink(folder.Path("named.wav").c_str());
  });
  EXPECT_GT(rendered, 150);
}

namespace {

// The frames libsndfile reads from a file, whatever its header says; -1
// when it cannot open it.
sf_count_t FramesRead(const std::string& path, SF_INFO* info)
{
  *info = SF_INFO{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, info);
  if (!f) return -1;
  std::vector<float> buffer(static_cast<size_t>(1024 * info->channels));
  sf_count_t frames = 0;
  for (sf_count_t n; (n = sf_readf_float(f, buffer.data(), 1024)) > 0;) frames += n;
  sf_close(f);
  return frames;
}

}  // namespace

// A file of no frames, of each encoding of each container libsndfile
// writes, mono and stereo where it takes them, rendered to a name of the
// same container: OUT holds no frames either, and reads back, or is refused
// in one line before anything is written (a container libsndfile writes
// only in lossy encodings). A FLAC header cannot state a length of none (0
// means unknown), so libsndfile reads an empty one as of unknown length.
TEST(Render, AnEmptyInputGivesAnEmptyOutputInEveryFormat)
{
  const zqtest::TempFolder folder("zq-empty");
  ASSERT_TRUE(folder.Made());
  Loaded host;
  int rendered = 0;
  ForEachFormat([&](const SF_FORMAT_INFO& major, const SF_INFO& format, const std::string& what) {
    const int channels = format.channels;
    if (major.format == SF_FORMAT_RAW) return;  // refused: see OutputFormat's tests
    SF_INFO info = format;
    const std::string ext = Extension(major.format);
    CommandOptions a;
    a.in = folder.Path("in." + ext);
    a.out = folder.Path("out." + ext);
    a.quiet = true;
    unlink(a.out.c_str());
    SNDFILE* empty = sf_open(a.in.c_str(), SFM_WRITE, &info);
    if (!empty) return;  // listed, but not made here (MPEG in WAV)
    // libsndfile's FLAC encoder writes nothing, header included, until
    // its first samples. (Its Ogg writer leaks when asked the same.)
    if (major.format == SF_FORMAT_FLAC) sf_command(empty, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    sf_close(empty);
    // Some libsndfile cannot read back empty (Opus, SD2 by a
    // descriptor) or reads a stray frame from (mono VOC u-law).
    SF_INFO in{};
    if (FramesRead(a.in, &in) != 0 || in.channels != channels) return;
    try {
      const RenderReport report = Render(host.module, a);
      EXPECT_EQ(report.frames, 0) << what;
    } catch (const Failure& f) {
      EXPECT_EQ(f.mMessage.rfind("cannot write " + a.out + ": ", 0), 0u) << what << ": " << f.mMessage;
      EXPECT_NE(f.mMessage.find("only in lossy encodings"), std::string::npos) << what << ": " << f.mMessage;
      EXPECT_EQ(access(a.out.c_str(), F_OK), -1) << what;
      return;
    }
    ++rendered;
    SF_INFO out{};
    EXPECT_EQ(FramesRead(a.out, &out), 0) << what;
    EXPECT_EQ(out.format & SF_FORMAT_TYPEMASK, major.format) << what;
    EXPECT_EQ(out.channels, channels) << what;
    EXPECT_EQ(out.frames, major.format == SF_FORMAT_FLAC ? SF_COUNT_MAX : 0) << what;
  });
  EXPECT_GT(rendered, 150);
}

// The same input and settings give the same bytes, whatever the time: a
// second render after the clock's second has turned matches the first in
// every container the host writes, a float file's peak chunk, MAT5's header
// text and the input's text included.
TEST(Render, TwoRendersOfOneInputAreTheSameBytes)
{
  const zqtest::TempFolder folder("zq-same");
  ASSERT_TRUE(folder.Made());
  Loaded host;
  const std::string in = folder.Path("in.wav"), mat5 = folder.Path("in5.mat");
  WriteNoise(in, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 5000, true);
  // A .mat OUT of a WAV is MAT4; a MAT5 one, whose header holds a time,
  // comes only of a MAT5 IN.
  WriteNoise(mat5, SF_FORMAT_MAT5 | SF_FORMAT_PCM_16, 2, 5000);
  const char* const outs[] = {"f.wav", "f.rf64", "f.w64", "f.aiff", "f.caf", "f.au",  "f.flac", "f.mat",
                              "f.paf", "f.nist", "f.sf",  "f.voc",  "f.avr", "f.pvf", "f.mpc",  "5.mat"};
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      // Time stamps count seconds: wait for the next (two at most).
      const time_t first = time(nullptr);
      for (int i = 0; i < 400 && time(nullptr) == first; ++i) usleep(5000);
    }
    for (const char* name : outs) {
      CommandOptions a;
      a.in = name[0] == '5' ? mat5 : in;
      a.out = folder.Path(std::to_string(round) + name);
      a.quiet = true;
      a.sets = {"Drive=3"};
      Render(host.module, a);
    }
  }
  for (const char* name : outs) {
    const std::string first = Bytes(folder.Path(std::string("0") + name));
    EXPECT_FALSE(first.empty()) << name;
    EXPECT_TRUE(first == Bytes(folder.Path(std::string("1") + name))) << name;
  }
}
