// zarquel-host on the command line: good renders keep format, rate and
// zarquel-host on the command line: good renders keep format, rate and
// length; OUT's extension names its container; session state round-trips;
// each command's --help; info's units; names after -- and standard input;
// the quantum render names by default; every bad input gives one line on
// stderr (whatever the names in it hold), a non-zero exit and no output (an
// existing OUT stays as it was).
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

// OUT's extension names its container (in any case), as its first bytes
// show; an unknown one keeps IN's. What would not read back as written, or
// says no format of its own, is refused in one line and nothing is written.
TEST_F(CliTest, OutputIsWrittenInTheContainerItsExtensionNames)
{
  WriteAudio(P("st.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100, 3000);
  struct Case {
    const char* out;
    const char* magic;  // the container's first bytes
    int format;
  };
  const Case cases[] = {
      {"o.flac", "fLaC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {"o.AIFF", "FORM", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
      {"o.caf", "caff", SF_FORMAT_CAF | SF_FORMAT_PCM_24},
      {"o.au", ".snd", SF_FORMAT_AU | SF_FORMAT_PCM_24},
      {"o.w64", "riff", SF_FORMAT_W64 | SF_FORMAT_PCM_24},
      {"o.rf64", "RF64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24},
      {"o.wave-ish", "RIFF", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
  };
  for (const Case& c : cases) {
    const Result r = Run("render " + Quote(P("st.wav")) + " " + Quote(P(c.out)) + " --quiet --bypass");
    ASSERT_EQ(r.code, 0) << c.out << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.out;
    EXPECT_EQ(ReadText(P(c.out)).substr(0, 4), c.magic) << c.out;
    const AudioInfo got = ReadAudio(P(c.out));
    EXPECT_EQ(got.format, c.format) << c.out;
    EXPECT_EQ(got.samples, ReadAudio(P("st.wav")).samples) << c.out;
  }
  // Fewer bits than IN's are said once, after the render.
  WriteAudio(P("m24.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 44100, 3000);
  const Result narrower = Run("render " + Quote(P("m24.wav")) + " " + Quote(P("o.8svx")) + " --quiet");
  EXPECT_EQ(narrower.code, 0) << narrower.err;
  EXPECT_EQ(narrower.err, "zarquel-host: warning: " + P("o.8svx") + " holds fewer bits a sample than " +
                              P("m24.wav") + "; its samples are rounded to them\n");
  EXPECT_EQ(ReadText(P("o.8svx")).substr(0, 4), "FORM");

  const std::vector<std::string> before = Files();
  for (const char* out : {"o.ogg", "o.opus", "o.mp3", "o.raw", "o.sds"}) {
    const Result r = Run("render " + Quote(P("st.wav")) + " " + Quote(P(out)));
    EXPECT_EQ(r.code, 1) << out;
    EXPECT_EQ(r.err.rfind("zarquel-host: error: cannot write " + P(out) + ": ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << out << ": " << r.err;
    EXPECT_EQ(Files(), before) << out;
  }
}

// snapshot writes a PNG, under a name that says so, whatever its case.
TEST_F(CliTest, ASnapshotIsWrittenOnlyToAPngName)
{
  const std::vector<std::string> before = Files();
  for (const char* out : {"shot.jpg", "shot", "shot.png.tiff", "shot.pngx"}) {
    const Result r = Run("snapshot " + Quote(P(out)));
    EXPECT_EQ(r.code, 1) << out;
    EXPECT_EQ(r.err, "zarquel-host: error: cannot write " + P(out) +
                         ": snapshot writes a PNG, so OUT must end in .png\n");
    EXPECT_EQ(Files(), before) << out;
  }
  const Result r = Run("snapshot " + Quote(P("SHOT.PNG")));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadText(P("SHOT.PNG")).substr(0, 8), "\x89PNG\r\n\x1a\n");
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

// Without OUT, its name is IN's with -zarquel, in IN's container where the
// host writes it (and can hold IN's channels there), else in WAV; an IN that
// is not a regular file (a pipe's /dev/fd name, a FIFO) gives no name, and
// OUT must be given, as for -, without waiting on the FIFO.
TEST_F(CliTest, TheDefaultOutIsOneTheHostCanWrite)
{
  struct Case {
    const char* in;
    int format, channels;
    const char *out, *magic;
  };
  const Case cases[] = {
      {"song.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, "song-zarquel.wav", "RIFF"},
      {"song.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, "song-zarquel.wav", "RIFF"},
      {"song.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 2, "song-zarquel.wav", "RIFF"},
      {"a wav.mp3", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, "a wav-zarquel.wav", "RIFF"},
      {"stereo.sds", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, "stereo-zarquel.wav", "RIFF"},
      {"take.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, "take-zarquel.flac", "fLaC"},
      {"mono.sds", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, "mono-zarquel.sds", "\xF0\x7E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    WriteAudio(P(c.in), c.format, c.channels, 48000, 5000);
    const Result r = Run("render " + Quote(c.in) + " --quiet", mDir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadText(P(c.out)).substr(0, std::strlen(c.magic)), c.magic);
    EXPECT_EQ(ReadAudio(P(c.out)).channels, c.channels);
  }

  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
  const std::vector<std::string> before = Files();
  struct NoName {
    const char* what;
    std::string args, in;
  };
  const NoName noNames[] = {
      {"a pipe's /dev/fd name", "render /dev/fd/0", "/dev/fd/0"},
      {"a FIFO without a writer", "render " + Quote(P("fifo")), P("fifo")},
      {"a device", "render /dev/zero", "/dev/zero"},
  };
  for (const NoName& c : noNames) {
    SCOPED_TRACE(c.what);
    // timeout bounds a run that waits on the FIFO after all.
    const Result r = Run(c.args, mDir, "cat " + Quote(P("in.wav")) + " | timeout 60 ");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err, "zarquel-host: error: render " + c.in +
                         " needs OUT: IN is not a regular file and gives no name to make one from\n");
    EXPECT_EQ(Files(), before);
  }
}

TEST_F(CliTest, InfoListsIdentityTypesAndControls)
{
  const Result r = Run("info");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* s : {"Zarquel", "VLMR", "'CEN1'", "'CEN2'", "Master Bypass", "Highpass", "Lowpass", "Tone",
                        "Drive", "Output", "640 x 385"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
  // Each range with its unit, and under each control what it does.
  const std::pair<const char*, std::vector<const char*>> controls[] = {
      {"Highpass       linear   range 20 .. 1000 Hz,", {"0 dB at the value", "-3 dB lies at 0.79"}},
      {"Lowpass        linear   range 1000 .. 22000 Hz,", {"0 dB at the value", "-3 dB lies at up to 1.27"}},
      {"Tone           linear   range -10 .. 10 dB,",
       {"above 0: a treble shelf of +Tone dB", "below 0: a bass shelf of +4 x |Tone| dB", "cuts no treble"}},
      {"Drive          linear   range x1 .. x7,", {"loud input comes out quieter", "Output"}},
      {"Output         linear   range x0 .. x2,", {"x2 is +6 dB"}},
  };
  for (const auto& c : controls) {
    const size_t at = r.out.find(c.first);
    ASSERT_NE(at, std::string::npos) << c.first << " in\n" << r.out;
    size_t next = at;  // the next control's line; notes are indented further
    do next = r.out.find("\n  ", next + 1);
    while (next != std::string::npos && r.out[next + 3] == ' ');
    const std::string notes = r.out.substr(at, next == std::string::npos ? std::string::npos : next - at);
    for (const char* s : c.second) EXPECT_NE(notes.find(s), std::string::npos) << s << " in\n" << notes;
  }
  EXPECT_NE(r.out.find("Master Bypass  on/off   range 0 .. 1, default Off"), std::string::npos) << r.out;
}

// A file name may start with a dash after --, and - reads standard input,
// from a pipe, a redirected file, or one another command has started on:
// each gives the render of the file named.
TEST_F(CliTest, DashedNamesAndStandardInputRenderAsTheFileNamed)
{
  const std::string in = Quote(P("in.wav"));
  ASSERT_EQ(Run("render " + in + " " + Quote(P("ref.wav")) + " --quiet").code, 0);
  const std::string ref = ReadText(P("ref.wav"));
  ASSERT_EQ(link(P("in.wav").c_str(), P("-dash.wav").c_str()), 0);
  // Another file ahead of IN, whose header promises more frames than IN has.
  WriteAudio(P("other.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 20000);
  const std::string other = ReadText(P("other.wav"));
  WriteText(P("two.wav"), other + ReadText(P("in.wav")));
  struct Case {
    const char *what, *out;
    std::string args, before;
  };
  const Case cases[] = {
      {"a name after --", "a.wav", "render --quiet -- -dash.wav a.wav", ""},
      {"a redirected file", "b.wav", "render - b.wav < " + in, ""},
      {"a pipe", "c.wav", "render - c.wav", "cat " + in + " | "},
      {"- after --", "d.wav", "render --quiet -- - d.wav < " + in, ""},
      // Read from where the file stands, not from its start.
      {"a file part-read", "e.wav", "render - e.wav; } < two.wav",
       "{ dd bs=" + std::to_string(other.size()) + " count=1 of=/dev/null 2>/dev/null; "},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args, mDir, c.before);
    ASSERT_EQ(r.code, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(ReadText(P(c.out)), ref) << c.what;
    if (!r.out.empty()) {
      EXPECT_EQ(r.out.rfind("Rendered 12000 frames of standard input (", 0), 0u) << r.out;
    }
  }
}

// Usage mistakes exit 2 in one line; a name's control characters come out
// escaped, so its message stays one line too; nothing is written.
TEST_F(CliTest, MistakesAndOddNamesGiveOneLineAndWriteNothing)
{
  const std::string in = Quote(P("in.wav")), out = Quote(P("out.wav"));
  const std::string newline = P("no\nsuch.wav"), escape = P("\x1b[2Jclear.wav");
  struct Case {
    const char* what;
    std::string args;
    int code;
    std::string mentions;
  };
  const Case cases[] = {
      {"empty --state-in", "render " + in + " " + out + " --state-in ''", 2, "--state-in wants a file name"},
      {"empty --state-out", "render " + in + " " + out + " --state-out ''", 2,
       "--state-out wants a file name"},
      {"empty --module", "info --module ''", 2, "--module wants a file name"},
      {"empty IN", "render '' " + out, 2, "IN wants a file name"},
      {"empty OUT", "render " + in + " ''", 2, "OUT wants a file name"},
      {"--set's value apart", "render " + in + " " + out + " --set Drive 4", 2, "as in --set Drive=4,"},
      {"- without OUT", "render - < " + in, 2, "render - needs OUT"},
      {"- as OUT", "render " + in + " -", 2, "OUT cannot be standard output"},
      {"empty standard input", "render - " + out + " < /dev/null", 1, "cannot read standard input: "},
      {"a newline in IN's name", "render " + Quote(newline) + " " + out, 1,
       "cannot read " + mDir + "/no\\nsuch.wav: No such file or directory"},
      {"a terminal's escape in IN's name", "render " + Quote(escape) + " " + out, 1,
       "cannot read " + mDir + "/\\x1B[2Jclear.wav: "},
      {"a newline in --state-in's name", "render " + in + " " + out + " --state-in " + Quote(newline), 1,
       "no\\nsuch.wav"},
  };
  const std::vector<std::string> before = Files();
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.rfind("zarquel-host: error: ", 0), 0u) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(Files(), before) << c.what;
  }
}

// A warning and the report name the files on one line each, whatever the
// names hold.
TEST_F(CliTest, AWarningAndTheReportKeepANameWithANewlineOnOneLine)
{
  const std::string cut = P("cut\nshort.wav"), out = P("out\n.wav");
  WriteAudio(cut, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 12000);
  struct stat st;
  ASSERT_EQ(stat(cut.c_str(), &st), 0);
  ASSERT_EQ(truncate(cut.c_str(), st.st_size - 2000), 0);  // 1000 frames short
  const Result r = Run("render " + Quote(cut) + " " + Quote(out) + " --state-out " + Quote(P("s\n.chunk")));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "zarquel-host: warning: " + mDir +
                       "/cut\\nshort.wav ends 1000 frames short of the 12000 its header promises\n");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;
  EXPECT_NE(
      r.out.find("of " + mDir + "/cut\\nshort.wav (48000 Hz, mono, processed) to " + mDir + "/out\\n.wav\n"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("State saved to " + mDir + "/s\\n.chunk ("), std::string::npos) << r.out;
  EXPECT_EQ(ReadAudio(out).frames, 11000);
}

// - never waits for a user to type audio at a terminal.
TEST_F(CliTest, StandardInputFromATerminalIsRefused)
{
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0) << std::strerror(errno);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string device = ptsname(terminal);
  // timeout bounds the run should it read the terminal after all.
  const Result r = Run("render - " + Quote(P("out.wav")) + " < " + Quote(device), "", "timeout 60 ");
  close(terminal);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err, "zarquel-host: error: standard input is a terminal; pipe or redirect audio into it\n");
  EXPECT_FALSE(Exists(P("out.wav")));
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
      {"value not a number", "render " + in + " " + out + " --set Drive=loud", "wants a plain number"},
      {"value in hexadecimal", "render " + in + " " + out + " --set Drive=0x4", "wants a plain number"},
      {"value with its unit", "render " + in + " " + out + " --set Drive=x4",
       "--set Drive wants a plain number, as Drive=4 (its unit, x, left out), not 'x4'"},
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
