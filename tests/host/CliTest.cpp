// zarquel-host on the command line: good renders keep format, rate and
// length; session state round-trips; each command's --help; the quantum
// render names by default; every bad input gives one line on stderr, a
// non-zero exit and no output (an existing OUT stays as it was).
#include "CliFixture.h"

namespace {

using namespace zqcli;

TEST_F(CliTest, GoodRendersKeepFormatRateAndLength)
{
  struct Case {
    const char* name;
    int format, channels, rate;
  };
  const Case cases[] = {
      {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000},
      {"b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 44100},
      {"c.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 96000},
      {"d.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 22050},
  };
  for (const Case& c : cases) {
    WriteAudio(P(c.name), c.format, c.channels, c.rate, 5000);
    const std::string out = P(std::string("out-") + c.name);
    const Result r = Run("render " + Quote(P(c.name)) + " " + Quote(out) + " --quantum 256");
    ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
    EXPECT_NE(r.out.find("Peak level:"), std::string::npos);
    EXPECT_NE(r.out.find("Final meter value:"), std::string::npos);
    const AudioInfo in = ReadAudio(P(c.name)), got = ReadAudio(out);
    EXPECT_EQ(got.format, in.format) << c.name;
    EXPECT_EQ(got.channels, in.channels) << c.name;
    EXPECT_EQ(got.rate, in.rate) << c.name;
    EXPECT_EQ(got.frames, in.frames) << c.name;
    EXPECT_NE(got.samples, in.samples) << c.name;
  }
}

TEST_F(CliTest, BypassGivesTheInputBackBitForBit)
{
  struct Case {
    const char* name;
    int format;
    bool sameBytes;  // a float WAV's peak chunk carries the time it was written
  };
  const Case cases[] = {
      {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, true},
      {"s8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, true},
      {"p16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
      {"p24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, true},
      {"f32.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, false},
  };
  for (const Case& c : cases) {
    const std::string in = P(c.name), out = P(std::string("byp-") + c.name);
    WriteAudio(in, c.format, 2, 44100, 3000);
    const Result r = Run("render " + Quote(in) + " " + Quote(out) + " --bypass");
    ASSERT_EQ(r.code, 0) << r.err;
    const AudioInfo a = ReadAudio(in), b = ReadAudio(out);
    EXPECT_EQ(b.format, a.format) << c.name;
    ASSERT_EQ(b.samples.size(), a.samples.size()) << c.name;
    EXPECT_EQ(std::memcmp(b.samples.data(), a.samples.data(), a.samples.size() * sizeof(float)), 0) << c.name;
    if (c.sameBytes) {
      EXPECT_EQ(ReadText(out), ReadText(in)) << c.name;
    }
  }
}

TEST_F(CliTest, StateRoundTripsThroughASessionFile)
{
  Result r = Run("render " + Quote(P("in.wav")) + " " + Quote(P("a.wav")) +
                 " --set Drive=3 --set tone=-4.5 --set Lowpass=8000 --state-out " + Quote(P("s.chunk")));
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string chunk = ReadText(P("s.chunk"));
  ASSERT_EQ(chunk.size(), 96u);
  EXPECT_EQ(chunk.substr(8, 4), "RMLV");  // 'VLMR' in the machine's byte order
  r = Run("render " + Quote(P("in.wav")) + " " + Quote(P("b.wav")) + " --state-in " + Quote(P("s.chunk")));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadText(P("a.wav")), ReadText(P("b.wav")));
  // A mono session's chunk restores into a stereo instance too.
  WriteAudio(P("st.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 2000);
  r = Run("render " + Quote(P("st.wav")) + " " + Quote(P("st-out.wav")) + " --state-in " +
          Quote(P("s.chunk")));
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(CliTest, OutOfRangeValuesAreClampedWithAWarning)
{
  Result r = Run("render " + Quote(P("in.wav")) + " " + Quote(P("hi.wav")) + " --set Drive=50");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("warning"), std::string::npos);
  EXPECT_NE(r.err.find("clamped to 7"), std::string::npos);
  r = Run("render " + Quote(P("in.wav")) + " " + Quote(P("max.wav")) + " --set Drive=7");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadText(P("hi.wav")), ReadText(P("max.wav")));
}

TEST_F(CliTest, WithoutInputTheExampleIsRendered)
{
  const Result r = Run("render --quiet", mDir);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  ASSERT_TRUE(Exists(P("zarquel-riff-zarquel.wav")));
  const AudioInfo example = ReadAudio(ZQ_EXAMPLE_AUDIO), got = ReadAudio(P("zarquel-riff-zarquel.wav"));
  EXPECT_EQ(got.frames, example.frames);
  EXPECT_EQ(got.rate, example.rate);
  EXPECT_EQ(got.format, example.format);
}

TEST_F(CliTest, InfoListsIdentityTypesAndControls)
{
  const Result r = Run("info");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* s : {"Zarquel", "VLMR", "'CEN1'", "'CEN2'", "Master Bypass", "Highpass", "Lowpass", "Tone",
                        "Drive", "Output", "640 x 385"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

// --module names a file: a relative path is taken from the working folder
// (the module then still finds its bundle), a bare name too, never a
// library of that name found on the search path.
TEST_F(CliTest, AModuleNamedByARelativePathIsTheFileThere)
{
  const std::string module = ZQ_MODULE_PATH;
  const size_t slash = module.rfind('/'), parent = module.rfind('/', slash - 1);
  const std::string folder = module.substr(0, slash), name = module.substr(slash + 1);
  struct Case {
    std::string module, cwd;
  };
  const Case cases[] = {
      {name, folder}, {"./" + name, folder}, {module.substr(parent + 1), module.substr(0, parent)}};
  for (const Case& c : cases) {
    const Result r = Run("info --module " + Quote(c.module), c.cwd);
    EXPECT_EQ(r.code, 0) << c.module << ": " << r.err;
    EXPECT_NE(r.out.find("640 x 385"), std::string::npos) << c.module;
  }
  const Result elsewhere = Run("info --module libc.so.6", mDir);
  EXPECT_EQ(elsewhere.code, 1);
  EXPECT_EQ(elsewhere.err.rfind("zarquel-host: error: cannot load plug-in module libc.so.6: ", 0), 0u)
      << elsewhere.err;
  EXPECT_NE(elsewhere.err.find(mDir + "/libc.so.6: No such file or directory"), std::string::npos)
      << elsewhere.err;
}

TEST_F(CliTest, HelpAfterACommandPrintsThatCommandsUsage)
{
  struct Case {
    const char* command;
    const char* other;  // a command whose usage is not shown
  };
  const Case cases[] = {
      {"info", "render"}, {"render", "snapshot"}, {"snapshot", "editor"}, {"editor", "info"}};
  for (const Case& c : cases)
    for (const char* flag : {"--help", "-h"}) {
      const std::string what = std::string(c.command) + " " + flag;
      // Help wins over the files and options around it.
      const Result r =
          Run(std::string(c.command) + " --module " + Quote(P("none.so")) + " " + flag + " x.wav");
      EXPECT_EQ(r.code, 0) << what << ": " << r.err;
      EXPECT_EQ(r.err, "") << what;
      EXPECT_EQ(r.out.rfind(std::string("usage: zarquel-host ") + c.command + " ", 0), 0u)
          << what << ": " << r.out;
      EXPECT_EQ(r.out.find(std::string("zarquel-host ") + c.other), std::string::npos)
          << what << ": " << r.out;
    }
  // Alone, help shows every command; a bare command name still needs its arguments.
  const Result all = Run("--help");
  EXPECT_EQ(all.code, 0);
  for (const char* command : {"info", "render", "snapshot", "editor"})
    EXPECT_NE(all.out.find(std::string("zarquel-host ") + command + " "), std::string::npos) << command;
  EXPECT_EQ(Run("snapshot").code, 2);
}

TEST_F(CliTest, RenderNamesAQuantumOf1024UnlessToldNone)
{
  // The host's meter follows the blocks it hands over, so the report tells
  // which quantum a render used; the audio is the same whatever the blocks.
  WriteAudio(P("st.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 30000);
  const std::string in = Quote(P("st.wav")) + " ";
  const Result plain = Run("render " + in + Quote(P("plain.wav")) + " --set Drive=4");
  const Result named = Run("render " + in + Quote(P("1024.wav")) + " --set Drive=4 --quantum 1024");
  const Result none = Run("render " + in + Quote(P("none.wav")) + " --set Drive=4 --quantum none");
  const Result small = Run("render " + in + Quote(P("32.wav")) + " --set Drive=4 --quantum 32");
  for (const Result* r : {&plain, &named, &none, &small}) ASSERT_EQ(r->code, 0) << r->err;
  const auto report = [](const Result& r) { return r.out.substr(r.out.find("Peak level:")); };
  EXPECT_EQ(report(plain), report(named));
  EXPECT_EQ(report(none), report(small));
  EXPECT_NE(report(plain), report(none));
  const std::vector<float> audio = ReadAudio(P("plain.wav")).samples;
  ASSERT_EQ(audio.size(), 60000u);
  for (const char* other : {"1024.wav", "none.wav", "32.wav"}) {
    const std::vector<float> b = ReadAudio(P(other)).samples;
    ASSERT_EQ(b.size(), audio.size()) << other;
    float worst = 0.0f;
    for (size_t i = 0; i < audio.size(); ++i) worst = std::max(worst, std::fabs(audio[i] - b[i]));
    EXPECT_LT(worst, 1e-5f) << other;
  }
}

TEST_F(CliTest, BadInputIsRefusedOnOneLineAndWritesNothing)
{
  WriteText(P("notes.txt"), "not audio at all\n");
  WriteAudio(P("three.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 44100, 1000);
  WriteText(P("garbage.chunk"), "0123456789");
  std::string lying(96, '\0');
  {
    const Result r = Run("render " + Quote(P("in.wav")) + " " + Quote(P("tmp.wav")) +
                         " --quiet --state-out " + Quote(P("good.chunk")));
    ASSERT_EQ(r.code, 0) << r.err;
    lying = ReadText(P("good.chunk"));
    const int32_t size = 200;
    lying.replace(0, 4, reinterpret_cast<const char*>(&size), 4);
    WriteText(P("lying.chunk"), lying);
    unlink(P("tmp.wav").c_str());
    unlink(P("good.chunk").c_str());
  }
  ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
  ASSERT_EQ(link(P("in.wav").c_str(), P("sub/hard.wav").c_str()), 0);
  const std::string in = Quote(P("in.wav")), out = Quote(P("out.wav"));

  struct Case {
    const char* what;
    std::string args;
    const char* mentions;
  };
  const Case cases[] = {
      {"missing input", "render " + Quote(P("nope.wav")) + " " + out, "nope.wav: No such file or directory"},
      {"input is a folder", "render " + Quote(P("sub")) + " " + out, "sub: Is a directory"},
      {"not audio", "render " + Quote(P("notes.txt")) + " " + out, "cannot read"},
      {"three channels", "render " + Quote(P("three.wav")) + " " + out, "supported: 1 (mono"},
      {"unknown parameter", "render " + in + " " + out + " --set Gain=2",
       "Highpass, Lowpass, Tone, Drive, Output"},
      {"value not a number", "render " + in + " " + out + " --set Drive=loud", "wants a number"},
      {"no value", "render " + in + " " + out + " --set Drive", "Name=value"},
      {"state not a chunk", "render " + in + " " + out + " --state-in " + Quote(P("garbage.chunk")), "-7157"},
      {"state size lies", "render " + in + " " + out + " --state-in " + Quote(P("lying.chunk")), "-7157"},
      {"state missing", "render " + in + " " + out + " --state-in " + Quote(P("none.chunk")),
       "cannot read state"},
      {"state is a folder", "render " + in + " " + out + " --state-in " + Quote(P("sub")),
       "sub: Is a directory"},
      {"state-out in a missing folder",
       "render " + in + " " + out + " --state-out " + Quote(P("none/s.chunk")),
       "none/s.chunk: No such file or directory"},
      {"OUT is IN", "render " + in + " " + in, "same file"},
      {"OUT is IN spelt otherwise", "render " + in + " " + Quote(mDir + "/sub/../in.wav"), "same file"},
      {"OUT is a hard link to IN", "render " + in + " " + Quote(P("sub/hard.wav")), "same file"},
      {"quantum zero", "render " + in + " " + out + " --quantum 0", "--quantum"},
      {"quantum not a number", "render " + in + " " + out + " --quantum fast", "--quantum"},
      {"quantum too large", "render " + in + " " + out + " --quantum 100000", "--quantum"},
      {"quantum none misspelt", "render " + in + " " + out + " --quantum None", "--quantum"},
      {"unknown option", "render " + in + " " + out + " --frobnicate", "unknown option"},
      {"missing module", "render " + in + " " + out + " --module " + Quote(P("none.so")), "cannot load"},
      {"unknown command", "mangle " + in, "unknown command"},
      {"too many files", "render " + in + " " + out + " " + Quote(P("x.wav")), "at most"},
  };
  const std::string inBytes = ReadText(P("in.wav"));
  const std::vector<std::string> filesBefore = Files();
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_NE(r.code, 0) << c.what;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.rfind("zarquel-host: error: ", 0), 0u) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(Files(), filesBefore) << c.what;  // no output, no temporary left behind
    EXPECT_EQ(ReadText(P("in.wav")), inBytes) << c.what;
  }
}

TEST_F(CliTest, AFailedRenderLeavesAnExistingOutputAlone)
{
  WriteText(P("out.wav"), "keep me");
  const Result r = Run("render " + Quote(P("in.wav")) + " " + Quote(P("out.wav")) + " --set Nope=1");
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(ReadText(P("out.wav")), "keep me");
}

TEST_F(CliTest, MemoryStaysBoundedWhateverTheFilesLength)
{
  // A file 60 times as long takes no more memory than the short one, give or
  // take what a few chunks of it would (a whole file in memory is 21 MB).
  WriteAudio(P("short.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 44100);
  WriteAudio(P("long.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 60 * 44100);
  long peakKb[2] = {0, 0};
  int i = 0;
  for (const char* name : {"short.wav", "long.wav"}) {
    const Result r = Finish(Start({"render", P(name), P("out.wav"), "--quantum", "1024", "--quiet"}));
    ASSERT_EQ(r.code, 0) << r.err;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);  // the largest of all children so far
    peakKb[i++] = usage.ru_maxrss;
  }
  EXPECT_LT(peakKb[1] - peakKb[0], 4 * 1024) << peakKb[0] << " KB, then " << peakKb[1] << " KB";
}

}  // namespace
