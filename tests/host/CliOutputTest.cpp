// What zarquel-host writes reaches only the place meant for it, whole, or
// the command fails: standard descriptors closed at start never become an
// output's, a failed write to standard output fails the command, the files of
// one render appear together or not at all, an output that cannot be
// replaced whole (a pipe) is refused, and too low a limit on open files is
// named as such. OUT holds the bits IN holds, or says it does not, and
// IN's text where its container holds it.
#include "CliFixture.h"

#include <filesystem>
#include <map>
#include <sstream>

namespace {

using namespace zqcli;

using CliOutput = CliTest;

// The same run with every standard descriptor open and with some closed
// writes the same bytes; only what was meant for the closed ones is lost.
TEST_F(CliOutput, ClosedStandardDescriptorsNeverBecomeAnOutput)
{
  const std::string bytes = ReadText(P("in.wav"));
  WriteText(P("short.wav"), bytes.substr(0, bytes.size() / 2));  // a warning after the render
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<int> closed;
    std::vector<std::string> outputs;
  };
  const Case cases[] = {
      {"a snapshot with a clamp warning, stderr closed",
       {"snapshot", P("shot.png"), "--set", "Drive=9"},
       {2},
       {"shot.png"}},
      {"a snapshot, stdin and stderr closed", {"snapshot", P("shot.png")}, {0, 2}, {"shot.png"}},
      {"a render with warnings and a state, all three closed",
       {"render", P("short.wav"), P("out.wav"), "--set", "Drive=9", "--state-out", P("s.chunk"), "--quiet"},
       {0, 1, 2},
       {"out.wav", "s.chunk"}},
      {"a render, stdout and stderr closed",
       {"render", P("in.wav"), P("out.wav"), "--state-out", P("s.chunk"), "--quiet"},
       {1, 2},
       {"out.wav", "s.chunk"}},
  };
  for (const Case& c : cases) {
    const Result open = Finish(Start(c.args));
    ASSERT_EQ(open.code, 0) << c.what << ": " << open.err;
    std::vector<std::string> expected;
    for (const std::string& name : c.outputs) expected.push_back(ReadText(P(name)));
    const std::vector<std::string> before = Files();

    Limits limits;
    limits.closed = c.closed;
    const Result closed = Finish(Start(c.args, limits));
    EXPECT_EQ(closed.code, 0) << c.what;
    for (size_t i = 0; i < c.outputs.size(); ++i)
      EXPECT_TRUE(ReadText(P(c.outputs[i])) == expected[i]) << c.what << ": " << c.outputs[i] << " differs";
    EXPECT_EQ(Files(), before) << c.what;
  }
}

TEST_F(CliOutput, AFailedWriteToStandardOutputFailsTheCommand)
{
  const std::string host = Quote(ZQ_HOST_PATH), in = Quote(P("in.wav")), out = Quote(P("out.wav"));
  struct Case {
    const char* what;
    std::string command;
    const char* reason;  // "": succeeds
  };
  const Case cases[] = {
      {"info to a full disk", host + " info >/dev/full", "No space left on device"},
      {"help to a full disk", host + " --help >/dev/full", "No space left on device"},
      {"a command's help to a full disk", host + " render --help >/dev/full", "No space left on device"},
      {"a render's report to a full disk", host + " render " + in + " " + out + " >/dev/full",
       "No space left on device"},
      {"info with stdout closed", host + " info >&-", "Bad file descriptor"},
      {"a quiet render to a full disk: nothing to write",
       host + " render " + in + " " + out + " --quiet >/dev/full", ""},
  };
  for (const Case& c : cases) {
    const int status = std::system((c.command + " 2>" + Quote(P(".stderr"))).c_str());
    const Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", ReadText(P(".stderr"))};
    unlink(P(".stderr").c_str());
    if (*c.reason) {
      ExpectOneError(r, c.what, std::string("cannot write to standard output: ") + c.reason);
    } else {
      EXPECT_EQ(r.code, 0) << c.what << ": " << r.err;
      EXPECT_EQ(r.err, "") << c.what;
    }
  }
  // A render whose report is lost has still put its output in place whole.
  EXPECT_EQ(ReadAudio(P("out.wav")).frames, 12000);
}

// The outputs' folders are changed while a render runs, once both its
// output files exist (unnamed); whatever fails, every output is as it was
// before the command, and no temporary file stays.
TEST_F(CliOutput, TheOutputsOfARenderAppearTogetherOrNotAtAll)
{
  // Long enough to be caught mid-render; a render that gets past its
  // temporary files first is run again.
  WriteAudio(P("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 120 * 44100);
  const std::string outDir = P("a"), stateDir = P("s");
  const std::string out = outDir + "/out.wav", state = stateDir + "/st";
  const auto temporaryIn = [this](const std::string& dir) {
    for (const std::string& name : Files(dir))
      if (name.rfind(".zarquel.", 0) == 0) return true;
    return false;
  };
  // Starts a render and stops it while both its output files exist
  // (unnamed), before it has put anything in place; -1 when it got past
  // them every time.
  const auto stoppedMidRender = [&](const std::function<void()>& reset) -> pid_t {
    for (int attempt = 0; attempt < 50; ++attempt) {
      reset();
      const pid_t host =
          Start({"render", P("long.wav"), out, "--state-out", state, "--quiet", "--quantum", "16"});
      const auto bothMade = [&] {
        return !UnnamedFiles(outDir, host).empty() && !UnnamedFiles(stateDir, host).empty();
      };
      for (int i = 0; i < 60000 && !bothMade() && !EndsWithin(host, 0); ++i) usleep(1000);
      kill(host, SIGSTOP);
      siginfo_t info{};
      waitid(P_PID, static_cast<id_t>(host), &info, WSTOPPED | WEXITED | WNOWAIT);
      if (info.si_code == CLD_STOPPED && bothMade()) return host;
      kill(host, SIGCONT);
      Finish(host);
    }
    return -1;
  };
  const auto folderFor = [](const std::string& path) {
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
  };
  struct Case {
    const char* what;
    bool stateBefore;
    std::function<void()> change;
    std::string mentions;
    const char *outAfter, *stateAfter;  // null: no file there
  };
  const Case cases[] = {
      {"the state's folder removed", true, [&] { std::filesystem::remove_all(stateDir); },
       "cannot write " + state + ": its folder " + stateDir + " is gone", "old audio", nullptr},
      {"OUT's folder removed", true, [&] { std::filesystem::remove_all(outDir); },
       "cannot write " + out + ": its folder " + outDir + " is gone", nullptr, "old state"},
      {"OUT replaced by a folder", true, [&] { folderFor(out); }, "cannot write " + out + ": Is a directory",
       nullptr, "old state"},
      {"OUT replaced by a folder, no state before", false, [&] { folderFor(out); },
       "cannot write " + out + ": Is a directory", nullptr, nullptr},
      {"the state replaced by a folder", true, [&] { folderFor(state); },
       "cannot write " + state + ": it is a folder, not a regular file", "old audio", nullptr},
  };
  for (const Case& c : cases) {
    const pid_t host = stoppedMidRender([&] {
      std::filesystem::remove_all(outDir);
      std::filesystem::remove_all(stateDir);
      ASSERT_EQ(mkdir(outDir.c_str(), 0755), 0);
      ASSERT_EQ(mkdir(stateDir.c_str(), 0755), 0);
      WriteText(out, "old audio");
      if (c.stateBefore) WriteText(state, "old state");
    });
    ASSERT_GT(host, 0) << c.what << ": never caught mid-render";
    c.change();
    kill(host, SIGCONT);
    const Result r = Finish(host);
    ExpectOneError(r, c.what, c.mentions);
    for (const auto& [path, after] : {std::pair{out, c.outAfter}, std::pair{state, c.stateAfter}}) {
      if (after) EXPECT_TRUE(ReadText(path) == after) << c.what << ": " << path << " changed";
      else EXPECT_FALSE(std::filesystem::is_regular_file(path)) << c.what << ": " << path;
    }
    EXPECT_FALSE(temporaryIn(outDir) || temporaryIn(stateDir)) << c.what;
  }

  // Nothing in the way: both in place, the state as a plain render saves it.
  ASSERT_EQ(Run("render " + Quote(P("in.wav")) + " " + Quote(P("ref.wav")) + " --quiet --state-out " +
                Quote(P("ref.chunk")))
                .code,
            0);
  std::filesystem::remove_all(outDir);
  std::filesystem::remove_all(stateDir);
  ASSERT_EQ(mkdir(outDir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(stateDir.c_str(), 0755), 0);
  const Result r = Finish(Start({"render", P("in.wav"), out, "--state-out", state, "--quiet"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadAudio(out).frames, 12000);
  EXPECT_EQ(ReadText(state), ReadText(P("ref.chunk")));
  EXPECT_EQ(Files(outDir), std::vector<std::string>{"out.wav"});
  EXPECT_EQ(Files(stateDir), std::vector<std::string>{"st"});
}

// /dev/stdout on a pipe names no file to put in place: refused before any
// work. On a regular file it is that file, replaced whole.
TEST_F(CliOutput, AnOutputMustBeAFileThatCanBeReplacedWhole)
{
  const std::string host = Quote(ZQ_HOST_PATH), in = Quote(P("in.wav"));
  const std::string code = Quote(P(".code")), err = Quote(P(".stderr"));
  struct Case {
    const char* what;
    std::string args;
    const char* output;  // as named in the error
  };
  const Case cases[] = {
      {"render's audio", "render " + in + " /dev/stdout", "/dev/stdout"},
      {"render's state", "render " + in + " " + Quote(P("out.wav")) + " --state-out /dev/stdout",
       "/dev/stdout"},
      {"snapshot's picture", "snapshot /dev/stdout", "/dev/stdout"},
      {"a named pipe's link", "render " + in + " /dev/fd/3 3<>" + Quote(P("fifo")), "/dev/fd/3"},
  };
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
  const std::vector<std::string> before = Files();
  for (const Case& c : cases) {
    // The exit code of the host itself, not of the pipeline's last command.
    std::system(
        ("(" + host + " " + c.args + " 2>" + err + "; echo $? >" + code + ") | cat >/dev/null").c_str());
    const Result r{std::atoi(ReadText(P(".code")).c_str()), "", ReadText(P(".stderr"))};
    unlink(P(".code").c_str());
    unlink(P(".stderr").c_str());
    ExpectOneError(r, c.what,
                   std::string("cannot write ") + c.output +
                       ": it is a pipe, not a regular file that can be replaced whole");
    EXPECT_EQ(Files(), before) << c.what;
  }

  WriteText(P("out.wav"), "old");
  const int status =
      std::system((host + " render " + in + " /dev/stdout --quiet >" + Quote(P("out.wav"))).c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadAudio(P("out.wav")).frames, 12000);
}

// Below the descriptors a command needs at once, every command says so
// first, in the system's words, rather than failing later in a way of its
// own (the plug-in refusing an instance, an output that does not read back).
TEST_F(CliOutput, TooLowALimitOnOpenFilesIsNamed)
{
  struct Case {
    rlim_t limit;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {4, {"info"}},
      {4, {"render", P("in.wav"), P("out.wav")}},
      {5, {"render", P("in.wav"), P("out.wav")}},
      {6, {"render", P("in.wav"), P("out.wav"), "--state-out", P("s.chunk")}},
      {4, {"snapshot", P("shot.png")}},
  };
  const std::vector<std::string> before = Files();
  for (const Case& c : cases) {
    const std::string what = c.args[0] + " under a limit of " + std::to_string(c.limit);
    Limits limits;
    limits.openFiles = c.limit;
    ExpectOneError(Finish(Start(c.args, limits)), what, "Too many open files");
    EXPECT_EQ(Files(), before) << what;
  }
}

// Every sample through libsndfile's integer calls, left-justified in 32
// bits, so files of different widths compare sample for sample.
std::vector<int> ReadInts(const std::string& path, SF_INFO* info)
{
  *info = SF_INFO{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, info);
  if (!f) return {};
  std::vector<int> v(static_cast<size_t>(info->frames * info->channels));
  v.resize(static_cast<size_t>(sf_readf_int(f, v.data(), info->frames) * info->channels));
  sf_close(f);
  return v;
}

// Mono noise in every bit below half scale (so no rounding clips), of
// which libsndfile keeps what the format holds.
void WriteIntNoise(const std::string& path, int format, int frames)
{
  SF_INFO info{};
  info.format = format;
  info.channels = 1;
  info.samplerate = 44100;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<int> v(static_cast<size_t>(frames));
  uint32_t seed = 5;
  for (int& x : v) x = static_cast<int32_t>(seed = seed * 1664525u + 1013904223u) >> 1;
  ASSERT_EQ(sf_writef_int(f, v.data(), frames), frames);
  sf_close(f);
}

// OUT's encoding holds the bits IN's format keeps, not its nominal width
// (libsndfile keeps 14 bits of 8-bit SDS, 21 of 16-bit and 28 of 24-bit), so
// a bypass gives every sample back; where OUT's container holds fewer, a
// warning says so. Past 24 bits the host's float buffers round, warning or
// not.
TEST_F(CliOutput, OutputHoldsTheBitsTheInputHoldsOrSaysItDoesNot)
{
  struct Case {
    int in;
    const char* out;  // extension
    int format;       // OUT's, expected
    bool exact, warns;
  };
  const Case cases[] = {
      {SF_FORMAT_SDS | SF_FORMAT_PCM_16, "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, true, false},
      {SF_FORMAT_SDS | SF_FORMAT_PCM_16, "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, true, false},
      {SF_FORMAT_SDS | SF_FORMAT_PCM_S8, "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true, false},
      {SF_FORMAT_SDS | SF_FORMAT_PCM_S8, "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true, false},
      {SF_FORMAT_SDS | SF_FORMAT_PCM_16, "sds", SF_FORMAT_SDS | SF_FORMAT_PCM_16, true, false},
      {SF_FORMAT_SDS | SF_FORMAT_PCM_S8, "sds", SF_FORMAT_SDS | SF_FORMAT_PCM_S8, true, false},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "sds", SF_FORMAT_SDS | SF_FORMAT_PCM_16, true, false},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "sds", SF_FORMAT_SDS | SF_FORMAT_PCM_24, true, false},
      {SF_FORMAT_SDS | SF_FORMAT_PCM_16, "8svx", SF_FORMAT_SVX | SF_FORMAT_PCM_16, false, true},
      {SF_FORMAT_SDS | SF_FORMAT_PCM_24, "sds", SF_FORMAT_SDS | SF_FORMAT_PCM_24, false, false},
      {SF_FORMAT_SDS | SF_FORMAT_PCM_24, "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, false, false},
      {SF_FORMAT_SDS | SF_FORMAT_PCM_24, "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, false, true},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_32, "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, false, false},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_32, "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, false, true},
  };
  for (const Case& c : cases) {
    const bool sds = (c.in & SF_FORMAT_TYPEMASK) == SF_FORMAT_SDS;
    const std::string in = P(std::string("in.") + (sds ? "sds" : "wav")),
                      out = P(std::string("out.") + c.out);
    std::ostringstream what;
    what << std::hex << c.in << " into ." << c.out;
    WriteIntNoise(in, c.in, 4410);
    const Result r = Run("render " + Quote(in) + " " + Quote(out) + " --bypass --quiet");
    ASSERT_EQ(r.code, 0) << what.str() << ": " << r.err;
    EXPECT_EQ(r.err, c.warns ? "zarquel-host: warning: " + out + " holds fewer bits a sample than " + in +
                                   "; its samples are rounded to them\n"
                             : "")
        << what.str();
    SF_INFO inInfo, outInfo;
    const std::vector<int> a = ReadInts(in, &inInfo), b = ReadInts(out, &outInfo);
    EXPECT_EQ(outInfo.format, c.format) << what.str() << ": " << std::hex << outInfo.format;
    ASSERT_GT(a.size(), 4000u) << what.str();
    ASSERT_GE(b.size(), a.size()) << what.str();  // SDS pads its last block
    EXPECT_EQ(std::equal(a.begin(), a.end(), b.begin()), c.exact) << what.str();
  }
}

// The text libsndfile reads from a file, by kind.
std::map<int, std::string> Strings(const std::string& path)
{
  std::map<int, std::string> strings;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return strings;
  for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; ++kind)
    if (const char* text = sf_get_string(f, kind)) strings[kind] = text;
  sf_close(f);
  return strings;
}

// IN's text (title, artist, comment, ...) comes out in OUT, each string its
// container holds, whatever the path the samples take (raw WAV, a float
// file's header rewritten without its peak chunk, RF64's time cleared); a
// container that holds none still renders.
TEST_F(CliOutput, TheInputsTextIsKeptWhereTheContainerHoldsIt)
{
  const int kAll[] = {SF_STR_TITLE, SF_STR_COPYRIGHT, SF_STR_SOFTWARE, SF_STR_ARTIST,      SF_STR_COMMENT,
                      SF_STR_DATE,  SF_STR_ALBUM,     SF_STR_LICENSE,  SF_STR_TRACKNUMBER, SF_STR_GENRE};
  for (const auto& [name, format] : {std::pair{"tags.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                     std::pair{"tags-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                                     std::pair{"tags.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}}) {
    SF_INFO info{};
    info.format = format;
    info.channels = 2;
    info.samplerate = 44100;
    SNDFILE* f = sf_open(P(name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    for (int kind : kAll) sf_set_string(f, kind, ("text " + std::to_string(kind)).c_str());
    const std::vector<float> samples(2 * 3000, 0.25f);
    sf_writef_float(f, samples.data(), 3000);
    sf_close(f);
  }
  // What each container holds: WAV no licence, AIFF five kinds.
  const std::vector<int> wav = {SF_STR_TITLE,  SF_STR_COPYRIGHT,   SF_STR_SOFTWARE,
                                SF_STR_ARTIST, SF_STR_COMMENT,     SF_STR_DATE,
                                SF_STR_ALBUM,  SF_STR_TRACKNUMBER, SF_STR_GENRE};
  const std::vector<int> aiff = {SF_STR_TITLE, SF_STR_COPYRIGHT, SF_STR_SOFTWARE, SF_STR_ARTIST,
                                 SF_STR_COMMENT};
  const std::vector<int> all(std::begin(kAll), std::end(kAll));
  struct Case {
    const char *in, *out;
    std::vector<int> kept;
  };
  const Case cases[] = {
      {"tags.wav", "o.wav", wav},      {"tags.wav", "o.flac", wav},        {"tags.wav", "o.aiff", aiff},
      {"tags.wav", "o.caf", wav},      {"tags.flac", "o.caf", all},        {"tags.flac", "o.flac", all},
      {"tags.flac", "o.wav", wav},     {"tags-float.wav", "o.aiff", aiff}, {"tags-float.wav", "o.rf64", wav},
      {"tags-float.wav", "o.w64", {}}, {"tags.wav", "o.au", {}},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.in) + " into " + c.out;
    const Result r = Run("render " + Quote(P(c.in)) + " " + Quote(P(c.out)) + " --bypass --quiet");
    ASSERT_EQ(r.code, 0) << what << ": " << r.err;
    EXPECT_EQ(r.err, "") << what;
    const std::map<int, std::string> in = Strings(P(c.in));
    std::map<int, std::string> want;
    for (int kind : c.kept) {
      ASSERT_EQ(in.count(kind), 1u) << what << ": IN lacks " << kind;
      want[kind] = in.at(kind);
    }
    EXPECT_EQ(Strings(P(c.out)), want) << what;
    EXPECT_EQ(ReadAudio(P(c.out)).samples, ReadAudio(P(c.in)).samples) << what;
  }
}

}  // namespace
