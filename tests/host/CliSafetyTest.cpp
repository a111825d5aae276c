// zarquel-host never loses or damages a file: paths that would overwrite
// audio, a session's state or a non-file are refused, links and permission
// bits are kept, a failed write keeps the previous OUT, short inputs and
// clipped or repeated values are reported, and no signal, a kill included,
// leaves anything behind; snapshot's PNG as render's audio.
#include "CliFixture.h"

#include <filesystem>
#include <grp.h>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>

namespace {

using namespace zqcli;
namespace fs = std::filesystem;

using CliSafety = CliTest;

// Every signal whose default ends the program, from the terminal, another
// process or a resource limit (here sent by another process, as kill does).
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXCPU, SIGXFSZ};

mode_t Mode(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool IsLink(const std::string& path)
{
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST_F(CliSafety, PathsThatWouldLoseDataAreRefused)
{
  ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("fifo", P("to-fifo").c_str()), 0);
  ASSERT_EQ(symlink("out.wav", P("to-out").c_str()), 0);  // OUT does not exist yet
  ASSERT_EQ(symlink("in.wav", P("to-in").c_str()), 0);
  ASSERT_EQ(symlink("loop-b", P("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", P("loop-b").c_str()), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", P("sock").c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  for (int rate : {1, 7999, 768001, 2000000000})
    WriteAudio(P("rate" + std::to_string(rate) + ".wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate, 100);

  const std::string in = Quote(P("in.wav")), out = Quote(P("out.wav"));
  struct Case {
    const char* what;
    std::string args;
    std::string mentions;
  };
  const Case cases[] = {
      {"state-out is OUT", "render " + in + " " + out + " --state-out " + out, "names an audio file"},
      {"state-out is OUT spelt otherwise",
       "render " + in + " " + out + " --state-out " + Quote(P("sub/../out.wav")), "names an audio file"},
      {"state-out links to OUT", "render " + in + " " + out + " --state-out " + Quote(P("to-out")),
       "names an audio file"},
      {"OUT links to where state-out goes", "render " + in + " " + Quote(P("to-out")) + " --state-out " + out,
       "names an audio file"},
      {"state-out links to IN", "render " + in + " " + out + " --state-out " + Quote(P("to-in")),
       "names an audio file"},
      // Standard input's own file is IN as surely as a named one.
      {"OUT is standard input's file", "render - " + in + " < " + in, "OUT is the same file as IN"},
      {"OUT links to standard input's file", "render - " + Quote(P("to-in")) + " < " + in,
       "OUT is the same file as IN"},
      {"OUT is /dev/stdin on a file", "render - /dev/stdin < " + in, "OUT is the same file as IN"},
      {"state-out is standard input's file", "render - " + out + " --state-out " + in + " < " + in,
       "names an audio file"},
      {"state-out is /dev/stdin on a file", "render - " + out + " --state-out /dev/stdin < " + in,
       "names an audio file"},
      {"OUT is a FIFO", "render " + in + " " + Quote(P("fifo")), "not a regular file"},
      {"OUT links to a FIFO", "render " + in + " " + Quote(P("to-fifo")), "not a regular file"},
      {"OUT is a socket", "render " + in + " " + Quote(P("sock")), "not a regular file"},
      {"OUT is a folder", "render " + in + " " + Quote(P("sub")), "not a regular file"},
      {"state-out is a FIFO", "render " + in + " " + out + " --state-out " + Quote(P("fifo")),
       "not a regular file"},
      {"OUT is a loop of links", "render " + in + " " + Quote(P("loop-a")),
       "cannot write " + P("loop-a") + ": Too many levels of symbolic links"},
      {"state-out is a loop of links", "render " + in + " " + out + " --state-out " + Quote(P("loop-b")),
       "cannot write " + P("loop-b") + ": Too many levels of symbolic links"},
      {"rate of 1 Hz", "render " + Quote(P("rate1.wav")) + " " + out, "8000 to 768000 Hz"},
      {"rate just below 8 kHz", "render " + Quote(P("rate7999.wav")) + " " + out, "8000 to 768000 Hz"},
      {"rate just above 768 kHz", "render " + Quote(P("rate768001.wav")) + " " + out, "8000 to 768000 Hz"},
      {"rate of 2 GHz", "render " + Quote(P("rate2000000000.wav")) + " " + out, "8000 to 768000 Hz"},
  };
  const std::vector<std::string> before = Files();
  const std::string input = ReadText(P("in.wav"));
  for (const Case& c : cases) {
    ExpectOneError(Run(c.args), c.what, c.mentions);
    EXPECT_EQ(Files(), before) << c.what;
    EXPECT_TRUE(ReadText(P("in.wav")) == input) << c.what << ": IN changed";
  }
  struct stat st;
  ASSERT_EQ(stat(P("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat(P("sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  close(sock);
  EXPECT_TRUE(IsLink(P("loop-a")) && IsLink(P("loop-b")));

  // The ends of the range are served.
  for (int rate : {8000, 768000}) {
    WriteAudio(P("edge.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate, 2000);
    const Result r = Run("render " + Quote(P("edge.wav")) + " " + out + " --quiet");
    EXPECT_EQ(r.code, 0) << rate << ": " << r.err;
    EXPECT_EQ(ReadAudio(P("out.wav")).frames, 2000) << rate;
  }
}

TEST_F(CliSafety, SnapshotPathsThatWouldLoseDataOrCannotBeWrittenAreRefused)
{
  ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("fifo", P("to-fifo").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", P("to-null").c_str()), 0);
  ASSERT_EQ(symlink("loop-b", P("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", P("loop-b").c_str()), 0);
  const std::string longName = P(std::string(296, 'n') + ".png");
  struct Case {
    const char* what;
    std::string out;
    const char* mentions;
  };
  const Case cases[] = {
      {"a FIFO", P("fifo"), "not a regular file"},
      {"a link to a FIFO", P("to-fifo"), "not a regular file"},
      {"a link to a device", P("to-null"), "not a regular file"},
      {"a folder", P("sub"), "not a regular file"},
      {"in a missing folder", P("missing/shot.png"), ": No such file or directory"},
      {"a 300-character name", longName, ": File name too long"},
      {"a loop of links", P("loop-a"), ": Too many levels of symbolic links"},
  };
  const std::vector<std::string> before = Files();
  for (const Case& c : cases) {
    const Result r = Run("snapshot " + Quote(c.out));
    ExpectOneError(r, c.what, "cannot write " + c.out);
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(Files(), before) << c.what;
  }
  struct stat st;
  ASSERT_EQ(stat(P("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_TRUE(IsLink(P("loop-a")) && IsLink(P("loop-b")));

  // A folder nobody may write in, root included: the system's reason, not
  // the editor's.
  const Result r = Run("snapshot /sys/zq-snapshot.png");
  ExpectOneError(r, "a read-only folder", "cannot write /sys/zq-snapshot.png: ");
  EXPECT_TRUE(r.err.find("Permission denied") != std::string::npos ||
              r.err.find("Read-only file system") != std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("draw"), std::string::npos) << r.err;
}

TEST_F(CliSafety, NoOutputReplacesTheStateFile)
{
  ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
  const Result saved = Run("render " + Quote(P("in.wav")) + " " + Quote(P("first.wav")) +
                           " --set Drive=5 --state-out " + Quote(P("s.chunk")));
  ASSERT_EQ(saved.code, 0) << saved.err;
  const std::string state = ReadText(P("s.chunk"));
  ASSERT_FALSE(state.empty());
  ASSERT_EQ(symlink("s.chunk", P("to-state").c_str()), 0);
  ASSERT_EQ(link(P("s.chunk").c_str(), P("hard.chunk").c_str()), 0);
  ASSERT_EQ(symlink("new.chunk", P("to-new").c_str()), 0);

  const std::string in = Quote(P("in.wav")) + " ";
  const std::string s = Quote(P("s.chunk"));
  struct Case {
    const char* what;
    std::string args;
  };
  const Case cases[] = {
      {"render OUT is --state-in", "render " + in + s + " --state-in " + s},
      {"render OUT is --state-in spelt otherwise",
       "render " + in + Quote(P("sub/../s.chunk")) + " --state-in " + s},
      {"render OUT links to --state-in", "render " + in + Quote(P("to-state")) + " --state-in " + s},
      {"render OUT is a hard link of --state-in",
       "render " + in + Quote(P("hard.chunk")) + " --state-in " + s},
      {"render OUT is a --state-in yet to exist",
       "render " + in + Quote(P("to-new")) + " --state-in " + Quote(P("new.chunk"))},
      {"snapshot OUT is --state-in", "snapshot " + s + " --state-in " + s},
      {"snapshot OUT is --state-in spelt otherwise",
       "snapshot " + Quote(P("sub/../s.chunk")) + " --state-in " + s},
      {"snapshot OUT links to --state-in", "snapshot " + Quote(P("to-state")) + " --state-in " + s},
      {"snapshot OUT is a hard link of --state-in",
       "snapshot " + Quote(P("hard.chunk")) + " --state-in " + s},
      {"snapshot OUT is a --state-in yet to exist",
       "snapshot " + Quote(P("new.chunk")) + " --state-in " + Quote(P("to-new"))},
  };
  const std::vector<std::string> before = Files();
  for (const Case& c : cases) {
    ExpectOneError(Run(c.args), c.what, "is the --state-in file");
    EXPECT_EQ(Files(), before) << c.what;
    EXPECT_EQ(ReadText(P("s.chunk")), state) << c.what;
  }
  // The same state file read and written back by one render is a session's
  // own use of it, and stays allowed.
  const Result again = Run("render " + in + Quote(P("again.wav")) + " --state-in " + s + " --state-out " + s);
  EXPECT_EQ(again.code, 0) << again.err;
}

TEST_F(CliSafety, WritingThroughALinkOrOverAFileKeepsTheLinkAndTheMode)
{
  ASSERT_EQ(mkdir(P("real").c_str(), 0755), 0);
  WriteText(P("real/target.wav"), "old");
  ASSERT_EQ(chmod(P("real/target.wav").c_str(), 0604), 0);
  ASSERT_EQ(symlink("real/target.wav", P("link.wav").c_str()), 0);
  ASSERT_EQ(symlink("real/made.wav", P("dangling.wav").c_str()), 0);
  WriteText(P("plain.wav"), "old");
  ASSERT_EQ(chmod(P("plain.wav").c_str(), 0640), 0);

  struct Case {
    const char* out;    // as given
    const char* lands;  // where the audio must be
    mode_t mode;        // 0: a new file's usual mode
  };
  const Case cases[] = {
      {"link.wav", "real/target.wav", 0604},
      {"dangling.wav", "real/made.wav", 0},
      {"plain.wav", "plain.wav", 0640},
      {"new.wav", "new.wav", 0},
  };
  const mode_t mask = umask(022);
  for (const Case& c : cases) {
    const Result r = Run("render " + Quote(P("in.wav")) + " " + Quote(P(c.out)) + " --quiet");
    ASSERT_EQ(r.code, 0) << c.out << ": " << r.err;
    EXPECT_EQ(ReadAudio(P(c.lands)).frames, 12000) << c.out;
    EXPECT_EQ(Mode(P(c.lands)), c.mode ? c.mode : 0644) << c.out;
    if (std::string(c.out) != c.lands) {
      EXPECT_TRUE(IsLink(P(c.out))) << c.out;
    }
  }
  umask(mask);
  // Nothing but the files themselves: no temporary left in either folder.
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"dangling.wav", "in.wav", "link.wav", "new.wav", "plain.wav", "real"}));
}

TEST_F(CliSafety, AFailedWriteKeepsThePreviousOutputAndSaysWhy)
{
  struct Case {
    const char* name;
    int format;
  };
  const Case cases[] = {
      {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {"in24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {"inf.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
  };
  for (const Case& c : cases) WriteAudio(P(c.name), c.format, 2, 44100, 88200);
  WriteText(P("out"), "keep me");
  const std::vector<std::string> before = Files();
  for (const Case& c : cases) {
    // The output stops at 64 KiB, as on a disk that fills up.
    const Result r = Finish(Start({"render", P(c.name), P("out")}, 64 * 1024));
    ExpectOneError(r, c.name, "cannot write " + P("out") + ": File too large");
    EXPECT_EQ(ReadText(P("out")), "keep me") << c.name;
    EXPECT_EQ(Files(), before) << c.name;
  }
}

TEST_F(CliSafety, ASnapshotThatCannotBeWrittenKeepsThePreviousOutputAndSaysWhy)
{
  WriteText(P("shot.png"), "keep me");
  const std::vector<std::string> before = Files();
  // The picture stops at 16 KiB, as on a disk that fills up.
  const Result r = Finish(Start({"snapshot", P("shot.png")}, 16 * 1024));
  ExpectOneError(r, "a full disk", "cannot write " + P("shot.png") + ": File too large");
  EXPECT_EQ(ReadText(P("shot.png")), "keep me");
  EXPECT_EQ(Files(), before);

  // Written whole, it replaces OUT and leaves nothing else.
  const Result good = Run("snapshot " + Quote(P("shot.png")));
  ASSERT_EQ(good.code, 0) << good.err;
  EXPECT_EQ(ReadText(P("shot.png")).substr(1, 3), "PNG");
  EXPECT_EQ(Files(), before);
}

// Every container whose header states a length: cut in half, or claiming
// far more than it holds.
TEST_F(CliSafety, AnInputShorterThanItsHeaderIsRenderedWithAWarning)
{
  struct Format {
    const char* ext;
    int format, channels;
  };
  const Format formats[] = {
      {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},   {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2},
      {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1}, {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 2},
      {"au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 2},     {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1},
  };
  for (const Format& f : formats) {
    const std::string full = P(std::string("full.") + f.ext);
    WriteAudio(full, f.format, f.channels, 44100, 20000);
    const std::string bytes = ReadText(full);
    WriteText(P(std::string("half.") + f.ext), bytes.substr(0, bytes.size() / 2));
  }
  std::string aiff = ReadText(P("full.aiff"));
  const size_t comm = aiff.find("COMM");
  ASSERT_NE(comm, std::string::npos);
  aiff.replace(comm + 10, 4, std::string("\x80\0\0\0", 4));  // 2^31 frames, big-endian
  WriteText(P("huge.aiff"), aiff);
  // 2^60 mono 16-bit frames in ds64's data size (and its sample count).
  std::string rf64 = ReadText(P("full.rf64"));
  ASSERT_EQ(rf64.compare(12, 4, "ds64"), 0);
  const uint64_t bytes = uint64_t{2} << 60, frames = uint64_t{1} << 60;
  rf64.replace(28, 8, reinterpret_cast<const char*>(&bytes), 8);
  rf64.replace(36, 8, reinterpret_cast<const char*>(&frames), 8);
  WriteText(P("huge.rf64"), rf64);

  struct Case {
    const char* name;
    long long promised;
  };
  const Case cases[] = {{"half.wav", 20000},         {"half.flac", 20000},    {"half.rf64", 20000},
                        {"half.w64", 20000},         {"half.au", 20000},      {"half.aiff", 20000},
                        {"huge.aiff", 2147483648LL}, {"huge.rf64", 1LL << 60}};
  for (const Case& c : cases) {
    const std::string out = P(std::string("out-") + c.name);
    const Result r = Run("render " + Quote(P(c.name)) + " " + Quote(out) + " --quiet");
    ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
    const sf_count_t got = ReadAudio(out).frames;
    EXPECT_GT(got, 0) << c.name;
    EXPECT_LT(got, c.promised) << c.name;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.rfind("zarquel-host: warning: ", 0), 0u) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(" " + std::to_string(c.promised - got) + " frames short"), std::string::npos)
        << c.name << ": " << r.err;
  }
  // A whole file says nothing.
  for (const Format& f : formats) {
    const std::string name = std::string("full.") + f.ext;
    const Result r = Run("render " + Quote(P(name)) + " " + Quote(P("whole-" + name)) + " --quiet");
    EXPECT_EQ(r.code, 0) << name;
    EXPECT_EQ(r.err, "") << name;
  }
}

// A writer whose output is a pipe cannot go back to its header, and leaves
// a placeholder where the length goes: no length, so no warning, from a
// file or through a pipe, and every frame the file holds is rendered.
TEST_F(CliSafety, AStreamingWritersPlaceholderIsNoLength)
{
  // A file with the 32-bit field skip bytes into the chunk id set to value.
  const auto patched = [this](const char* file, const char* id, size_t skip, uint32_t value, bool big) {
    std::string bytes = ReadText(P(file));
    const size_t at = bytes.find(id);
    EXPECT_NE(at, std::string::npos) << file << " " << id;
    for (size_t b = 0; b < 4; ++b)
      bytes[at + skip + b] = static_cast<char>(value >> (big ? 24 - 8 * b : 8 * b));
    return bytes;
  };
  WriteAudio(P("s24.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100, 5000);
  WriteAudio(P("s24.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 44100, 5000);
  WriteAudio(P("s16.au"), SF_FORMAT_AU | SF_FORMAT_PCM_16, 2, 44100, 5000);
  // sox's AIFF from a pipe: 0x7f000000 bytes of samples in SSND (with its 8
  // bytes of offset and block size), and the frames they would be in COMM.
  WriteText(P("sox.aiff"), patched("s24.aiff", "SSND", 4, 0x7f000008, true));
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"AIFF as sox streams it", ReadText(P("sox.aiff"))},
      {"AIFF as sox streams it, COMM's frames too", patched("sox.aiff", "COMM", 10, 0x7f000000 / 6, true)},
      {"WAV as sox streams it", patched("s24.wav", "data", 4, 0x7ffff000, false)},
      {"WAV stating all ones", patched("s24.wav", "data", 4, 0xffffffff, false)},
      {"WAV stating 4 GiB less 16 bytes", patched("s24.wav", "data", 4, 0xfffffff0, false)},
      {"AU stating all ones", patched("s16.au", ".snd", 8, 0xffffffff, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(P("in.x"), c.bytes);
    for (const std::string& before : {std::string(""), "cat " + Quote(P("in.x")) + " | "}) {
      const Result r = Run("render " + std::string(before.empty() ? Quote(P("in.x")) : "-") + " " +
                               Quote(P("out.wav")) + " --quiet",
                           "", before);
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.err, "") << before;
      EXPECT_EQ(ReadAudio(P("out.wav")).frames, 5000) << before;
    }
  }
}

// libsndfile counts an MP3's frames by its Xing, Info or VBRI header, and
// without one estimates them from the file's size: only a count the header
// states is a length the input can fall short of.
TEST_F(CliSafety, AnMp3sLengthIsCheckedOnlyWhenItsHeaderStatesIt)
{
  {
    // Tones, with noise every other 2500 frames: frames of very different
    // sizes, which an estimate from the file's size gets wrong.
    SF_INFO info{};
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    info.channels = 2;
    info.samplerate = 44100;
    SNDFILE* f = sf_open(P("x.mp3").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<float> v(2 * 30000);
    uint32_t seed = 1;
    for (size_t i = 0; i < v.size(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      v[i] = 0.3f * std::sin(0.01f * static_cast<float>(i) * static_cast<float>(1 + i % 7)) +
             (i / 5000 % 2 ? 0.2f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) : 0.0f);
    }
    ASSERT_EQ(sf_writef_float(f, v.data(), 30000), 30000);
    sf_close(f);
  }
  const std::string tagged = ReadText(P("x.mp3"));
  const size_t xing = tagged.find("Xing");
  ASSERT_NE(xing, std::string::npos);
  std::string bare = tagged;
  bare.replace(xing, 4, "Xinx");  // no longer a header any reader looks for
  struct Case {
    const char* what;
    std::string bytes;
    bool warns;
  };
  const Case cases[] = {
      {"an MP3 with a Xing header", tagged, false},
      {"an MP3 with a Xing header, cut in half", tagged.substr(0, tagged.size() / 2), true},
      {"an MP3 without a length header", bare, false},
      {"an MP3 without a length header, cut in half", bare.substr(0, bare.size() / 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(P("in.mp3"), c.bytes);
    for (const std::string& before : {std::string(""), "cat " + Quote(P("in.mp3")) + " | "}) {
      const Result r = Run("render " + std::string(before.empty() ? Quote(P("in.mp3")) : "-") + " " +
                               Quote(P("out.wav")) + " --quiet",
                           "", before);
      EXPECT_EQ(r.code, 0) << r.err;
      if (c.warns) {
        EXPECT_NE(r.err.find(" frames short of the 30000 its header promises"), std::string::npos)
            << before << r.err;
      } else {
        EXPECT_EQ(r.err, "") << before;
      }
    }
  }
}

// IN a FIFO, as a shell pipeline or process substitution gives it: read
// once, so every frame arrives, a header's length is still checked, and a
// writer that finished before the host got going hangs nothing.
TEST_F(CliSafety, AStreamedInputIsReadOnce)
{
  WriteAudio(P("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 20000);
  WriteAudio(P("long.w64"), SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2, 44100, 20000);
  WriteAudio(P("long.nist"), SF_FORMAT_NIST | SF_FORMAT_PCM_16, 1, 44100, 20000);
  const std::string wav = ReadText(P("long.wav"));
  WriteText(P("half.wav"), wav.substr(0, wav.size() / 2));
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);

  struct Case {
    const char* what;
    const char* file;
    long long shortBy;  // frames the warning names; 0: no warning
  };
  const Case cases[] = {
      {"a small file, its writer gone before the host reads", "in.wav", 0},
      {"a file longer than a pipe holds", "long.wav", 0},
      {"W64", "long.w64", 0},
      {"NIST, whose header the host does not read", "long.nist", 0},
      {"a file cut in half", "half.wav", 20000 - ReadAudio(P("half.wav")).frames},
  };
  for (const Case& c : cases) {
    const std::string bytes = ReadText(P(c.file));
    const pid_t writer = StartWriter(P("fifo"), bytes, 300);
    const pid_t host = Start({"render", P("fifo"), P("out.wav"), "--quiet"});
    // A host still running after five minutes is waiting for a second
    // writer (a render of a few frames, however loaded the machine).
    const bool ended = EndsWithin(host, 300000);
    if (!ended) kill(host, SIGKILL);
    const Result r = Finish(host);
    StopWriter(writer);
    ASSERT_TRUE(ended) << c.what << ": the host hung";
    ASSERT_EQ(r.code, 0) << c.what << ": " << r.err;
    const AudioInfo in = ReadAudio(P(c.file)), out = ReadAudio(P("out.wav"));
    EXPECT_EQ(out.frames, in.frames) << c.what;
    if (c.shortBy == 0) {
      EXPECT_EQ(r.err, "") << c.what;
    } else {
      EXPECT_NE(r.err.find(" " + std::to_string(c.shortBy) + " frames short of the 20000"), std::string::npos)
          << c.what << ": " << r.err;
    }
    // Every frame came through: the render matches the file's own.
    const Result again = Run("render " + Quote(P(c.file)) + " " + Quote(P("direct.wav")) + " --quiet");
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(ReadAudio(P("direct.wav")).samples, out.samples) << c.what;
  }
}

// A stream is copied whole into TMPDIR before it is read. A copy that
// cannot be made or written there (a folder missing or not a folder, a
// write that fails as on a full disk) fails in one line naming the folder
// and the system's reason, and nothing is written; a copy that can leaves
// nothing in the folder.
TEST_F(CliSafety, AStreamIsCopiedIntoTmpdirOrFailsInOneLine)
{
  WriteAudio(P("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 100000);  // 400 KB
  ASSERT_EQ(mkdir(P("tmp").c_str(), 0755), 0);
  WriteText(P("a-file"), "not a folder");
  WriteText(P("out.wav"), "keep me");
  const std::string out = P("out.wav");
  struct Case {
    const char* what;
    std::string tmpdir;
    rlim_t fileSize;  // writes past it fail, as on a full disk
    std::string reason;
  };
  const Case cases[] = {
      {"TMPDIR missing", P("missing"), RLIM_INFINITY, "No such file or directory"},
      {"TMPDIR a file", P("a-file"), RLIM_INFINITY, "Not a directory"},
      {"TMPDIR full", P("tmp"), 100000, "File too large"},
  };
  const std::vector<std::string> before = Files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Limits limits;
    limits.fileSize = c.fileSize;
    const std::string pipeline = "cat " + Quote(P("long.wav")) + " | TMPDIR=" + Quote(c.tmpdir) + " exec " +
                                 Quote(ZQ_HOST_PATH) + " render - " + Quote(out);
    const Result r = Finish(Start({"-c", pipeline}, limits, "/bin/sh"));
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err,
              "zarquel-host: error: cannot read standard input: cannot copy it into the temporary folder " +
                  c.tmpdir + ": " + c.reason + "\n");
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(ReadText(out), "keep me");
    EXPECT_EQ(Files(P("tmp")), std::vector<std::string>{});
  }
  const Result r = Run("render - " + Quote(out) + " --quiet", "",
                       "cat " + Quote(P("long.wav")) + " | TMPDIR=" + Quote(P("tmp")) + " ");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadAudio(out).frames, 100000);
  EXPECT_EQ(Files(P("tmp")), std::vector<std::string>{});
}

// The copy has no name: a render killed (SIGKILL, which no handler sees)
// while it copies a stream leaves nothing in TMPDIR.
TEST_F(CliSafety, AKilledRenderLeavesNoCopyOfItsStreamBehind)
{
  ASSERT_EQ(mkdir(P("tmp").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
  // The writer stops short of its last byte until it is stopped itself.
  const pid_t writer = StartWriter(P("fifo"), ReadText(P("in.wav")), 300, [] { pause(); });
  setenv("TMPDIR", P("tmp").c_str(), 1);
  const pid_t host = Start({"render", P("fifo"), P("out.wav")});
  unsetenv("TMPDIR");
  // Once the host holds its copy open.
  const std::string fds = "/proc/" + std::to_string(host) + "/fd";
  bool copying = false;
  for (int i = 0; i < 60000 && !copying; ++i) {
    for (const std::string& fd : Files(fds)) {
      char target[4096];
      const ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target);
      copying = copying || (n > 0 && std::string(target, static_cast<size_t>(n)).rfind(P("tmp/"), 0) == 0);
    }
    if (!copying) usleep(1000);
  }
  kill(host, SIGKILL);
  const Result r = Finish(host);
  StopWriter(writer);
  ASSERT_TRUE(copying);
  EXPECT_EQ(r.code, -SIGKILL);
  EXPECT_EQ(Files(P("tmp")), std::vector<std::string>{});
  EXPECT_FALSE(Exists(P("out.wav")));
}

TEST_F(CliSafety, OutputNamesUpToTheFileSystemsLimitAreWritten)
{
  for (size_t length : {244u, 250u, 255u}) {
    const std::string name = std::string(length - 4, 'n') + ".wav";
    const Result r = Run("render " + Quote(P("in.wav")) + " " + Quote(P(name)) + " --quiet");
    ASSERT_EQ(r.code, 0) << length << ": " << r.err;
    EXPECT_EQ(ReadAudio(P(name)).frames, 12000) << length;
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.wav", name})) << length;
    unlink(P(name).c_str());
  }
}

// Every interrupt the host catches ends it by that signal, with nothing left
// behind: its outputs have no name until the commit, or, where the file
// system makes no unnamed files, are named temporary files it removes.
TEST_F(CliSafety, EveryInterruptLeavesNothingBehind)
{
  // Two minutes of audio in small blocks: still rendering when the signal comes.
  WriteAudio(P("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 120 * 44100);
  WriteText(P("out.wav"), "keep me");
  const std::vector<std::string> before = Files();
  const auto named = [this] {
    size_t n = 0;
    for (const std::string& f : Files()) n += f.find(".tmp-") != std::string::npos;
    return n;
  };
  for (bool unnamed : {true, false}) {
    Limits limits;
    limits.noUnnamedFiles = !unnamed;
    for (int sig : kInterrupts) {
      const std::string what = std::string(unnamed ? "unnamed files, " : "named files, ") + strsignal(sig);
      const pid_t pid = Start(
          {"render", P("long.wav"), P("out.wav"), "--quantum", "16", "--state-out", P("s.chunk")}, limits);
      ASSERT_GT(pid, 0);
      // Once both output files exist, as at the terminal.
      size_t made = 0;
      for (int i = 0; i < 20000 && made < 2; ++i) {
        made = unnamed ? UnnamedFiles(mDir, pid).size() : named();
        if (made < 2) usleep(1000);
      }
      const size_t namedThen = named();
      kill(pid, sig);
      const Result r = Finish(pid);
      ASSERT_EQ(made, 2u) << what;
      EXPECT_EQ(namedThen, unnamed ? 0u : 2u) << what;
      EXPECT_EQ(r.code, -sig) << what;
      EXPECT_EQ(Files(), before) << what;
      EXPECT_EQ(ReadText(P("out.wav")), "keep me") << what;
    }
  }
}

// SIGKILL, which no program can catch, at moments of a long render (sent by
// strace as the host enters its Nth write), and from the CPU-time limit as
// bash's ulimit -t sets it (hard too): the outputs have no name until the
// commit, so the folder holds what it held.
TEST_F(CliSafety, AKillLeavesNothingBehind)
{
  // Three minutes of stereo at 96 kHz (69 MB), its audio written in chunks
  // of 65536 frames after two writes of the header; then the header once
  // more, and the state file.
  constexpr int kFrames = 180 * 96000;
  constexpr int kChunks = (kFrames + 65535) / 65536;
  WriteAudio(P("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 96000, kFrames);
  WriteText(P("out.wav"), "keep me");
  WriteText(P("s.chunk"), "keep me too");
  const std::vector<std::string> before = Files();
  struct Case {
    const char* what;
    int write;  // the host's write the kill comes at; 0: the CPU-time limit's
  };
  const Case cases[] = {
      {"at OUT's first write, IN's header read", 1},
      {"in the middle", 2 + kChunks / 2},
      {"at the last chunk of audio", 2 + kChunks},
      {"at the state file's write, the audio read back", 4 + kChunks},
      {"the CPU-time limit", 0},
  };
  const std::vector<std::string> args{"render", P("long.wav"), P("out.wav"), "--state-out", P("s.chunk")};
  for (const Case& c : cases) {
    pid_t pid = 0;
    if (c.write > 0) {
      pid = StartTraced("write:signal=SIGKILL:when=" + std::to_string(c.write), args);
    } else {
      // In one-frame blocks: seconds of work on any machine.
      Limits limits;
      limits.cpuSeconds = 1;
      limits.cpuHard = true;
      std::vector<std::string> slow = args;
      slow.insert(slow.end(), {"--quantum", "1"});
      pid = Start(slow, limits);
    }
    const Result r = Finish(pid);
    EXPECT_EQ(r.code, -SIGKILL) << c.what << ": " << r.err;
    EXPECT_EQ(Files(), before) << c.what;
    EXPECT_EQ(ReadText(P("out.wav")), "keep me") << c.what;
    EXPECT_EQ(ReadText(P("s.chunk")), "keep me too") << c.what;
  }
}

// Once the outputs start going in place, the command finishes: an interrupt
// then (sent by strace as the host enters one of the commit's renames or
// links) no longer ends it, so its exit status says what its files are.
TEST_F(CliSafety, AnInterruptDuringTheCommitLetsItFinish)
{
  ASSERT_EQ(Run("render " + Quote(P("in.wav")) + " " + Quote(P("ref.wav")) + " --quiet --state-out " +
                Quote(P("ref.chunk")))
                .code,
            0);
  ASSERT_EQ(Run("snapshot " + Quote(P("ref.png"))).code, 0);
  const std::vector<std::string> render{"render", P("in.wav"), P("out.wav"), "--state-out", P("s.chunk")};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<const char*, const char*>> outputs;  // each, and the file it must equal
    bool previous;     // the outputs exist: each is renamed over its target, else linked to its name
    const char* call;  // where the interrupt comes: the system call, and its count
    int when;
  };
  const Case cases[] = {
      {"render: the state file in place, the audio not yet",
       render,
       {{"out.wav", "ref.wav"}, {"s.chunk", "ref.chunk"}},
       true,
       "rename",
       2},
      {"render into new files: the state file linked, the audio not yet",
       render,
       {{"out.wav", "ref.wav"}, {"s.chunk", "ref.chunk"}},
       false,
       "linkat",
       2},
      {"snapshot", {"snapshot", P("shot.png")}, {{"shot.png", "ref.png"}}, true, "rename", 1},
  };
  for (const Case& c : cases) {
    for (int sig : kInterrupts) {
      const std::string what = std::string(c.what) + ", " + strsignal(sig);
      for (const auto& [name, ref] : c.outputs) {
        unlink(P(name).c_str());
        if (c.previous) WriteText(P(name), "previous");
      }
      const std::vector<std::string> before = Files();
      const Result r = Finish(StartTraced(
          std::string(c.call) + ":signal=" + std::to_string(sig) + ":when=" + std::to_string(c.when),
          c.args));
      EXPECT_EQ(r.code, 0) << what << ": " << r.err;
      EXPECT_EQ(r.err, "") << what;
      for (const auto& [name, ref] : c.outputs)
        EXPECT_TRUE(ReadText(P(name)) == ReadText(P(ref))) << what << ": " << name << " is not new";
      std::vector<std::string> after = before;
      if (!c.previous)
        for (const auto& [name, ref] : c.outputs) after.push_back(name);
      std::sort(after.begin(), after.end());
      EXPECT_EQ(Files(), after) << what;
    }
  }
}

// The CPU-time limit's own signal, from the kernel, as under ulimit -S -t.
TEST_F(CliSafety, ASoftCpuTimeLimitLeavesNothingBehind)
{
  // Three minutes of stereo in one-frame blocks: seconds of work on any machine.
  WriteAudio(P("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 180 * 44100);
  WriteText(P("out.wav"), "keep me");
  const std::vector<std::string> before = Files();
  Limits limits;
  limits.cpuSeconds = 1;
  const Result r = Finish(
      Start({"render", P("long.wav"), P("out.wav"), "--quantum", "1", "--state-out", P("s.chunk")}, limits));
  EXPECT_EQ(r.code, -SIGXCPU) << r.err;
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(ReadText(P("out.wav")), "keep me");
}

TEST_F(CliSafety, EverySignalLeavesASnapshotsOutputAsItWas)
{
  // Its stderr is a full pipe nobody reads, so the snapshot waits on the
  // warning for a clamped value, its output made, until the signal comes.
  int err[2];
  ASSERT_EQ(pipe2(err, O_CLOEXEC | O_NONBLOCK), 0);
  const std::string block(4096, 'x');
  while (write(err[1], block.data(), block.size()) > 0) {}
  while (write(err[1], "x", 1) > 0) {}
  ASSERT_EQ(fcntl(err[1], F_SETFL, 0), 0);
  WriteText(P("shot.png"), "keep me");
  const std::vector<std::string> before = Files();
  std::vector<int> signals(std::begin(kInterrupts), std::end(kInterrupts));
  signals.push_back(SIGKILL);
  for (int sig : signals) {
    const pid_t pid =
        Start({"snapshot", P("shot.png"), "--set", "Drive=99"}, RLIM_INFINITY, ZQ_HOST_PATH, err[1]);
    ASSERT_GT(pid, 0);
    // The PNG is made unnamed: nothing in the folder shows it.
    bool made = false;
    for (int i = 0; i < 20000 && !made; ++i) {
      made = UnnamedFiles(mDir, pid).size() == 1;
      if (!made) usleep(1000);
    }
    bool named = false;
    for (const std::string& f : Files()) named |= f.find(".zarquel.") != std::string::npos;
    kill(pid, sig);
    const Result r = Finish(pid);
    ASSERT_TRUE(made) << strsignal(sig);
    EXPECT_FALSE(named) << strsignal(sig);
    EXPECT_EQ(r.code, -sig) << strsignal(sig);
    EXPECT_EQ(Files(), before) << strsignal(sig);
    EXPECT_EQ(ReadText(P("shot.png")), "keep me") << strsignal(sig);
  }
  close(err[0]);
  close(err[1]);
}

// Whether user may search and write the folder dir, through every folder
// above it.
bool Reachable(const std::string& dir, uid_t user)
{
  const pid_t pid = fork();
  if (pid == 0)
    _exit(setgroups(0, nullptr) == 0 && setresgid(user, user, user) == 0 &&
                  setresuid(user, user, user) == 0 && access(dir.c_str(), W_OK | X_OK) == 0
              ? 0
              : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file the user may not write is one they meant to keep, as cp keeps it:
// run by an ordinary user, every command refuses it with the system's
// reason and writes nothing; root replaces it, as cp does, keeping its mode.
TEST_F(CliSafety, AReadOnlyOutputIsKeptFromAnOrdinaryUserAndReplacedByRoot)
{
  // The ordinary user: uid 65534 when the test runs as root, running a copy
  // of the host and its libraries, which that user reaches wherever the
  // build is, in a folder of the user's own: the test's, or one in /tmp
  // where the temporary folder is private (as in the test runner's X
  // session). Else the test's own user.
  const bool root = geteuid() == 0;
  constexpr uid_t kUser = 65534;
  std::string dir = mDir;
  std::unique_ptr<zqtest::TempFolder> own;
  std::string program = ZQ_HOST_PATH;
  std::vector<std::string> asUser;
  Limits limits;
  if (root) {
    ASSERT_EQ(chown(mDir.c_str(), kUser, kUser), 0);
    if (!Reachable(mDir, kUser)) {
      own = std::make_unique<zqtest::TempFolder>("zq-user", "/tmp");
      ASSERT_TRUE(own->Made());
      dir = own->Path();
      ASSERT_EQ(chown(dir.c_str(), kUser, kUser), 0);
      ASSERT_TRUE(Reachable(dir, kUser)) << dir;
    }
    program = FindProgram("setpriv");
    ASSERT_FALSE(program.empty());
    const fs::path host = fs::path(dir) / "host";
    fs::create_directory(host);
    fs::copy_file(ZQ_HOST_PATH, host / "zarquel-host");
    fs::copy_file(ZQ_MAC_PLATFORM_PATH, host / fs::path(ZQ_MAC_PLATFORM_PATH).filename());
    fs::copy(fs::path(ZQ_MODULE_PATH).parent_path(), host / "Zarquel.bundle", fs::copy_options::recursive);
    asUser = {"--reuid=65534", "--regid=65534", "--clear-groups", (host / "zarquel-host").string()};
    // Nothing of the build's folder: the libraries beside the copy, and no
    // leak report, whose suppressions lie in the sources.
    limits.env = {"LD_LIBRARY_PATH=" + host.string(), "LSAN_OPTIONS=", "ASAN_OPTIONS=detect_leaks=0"};
  }
  const auto Q = [&dir](const std::string& name) { return dir + "/" + name; };
  if (dir != mDir) fs::copy_file(P("in.wav"), Q("in.wav"));
  ASSERT_EQ(symlink("o.wav", Q("to-o.wav").c_str()), 0);
  const std::string in = Q("in.wav");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* kept;   // the read-only file
    const char* named;  // as the error names it
    bool othersFile;    // root's, 0644: another user's file the ordinary user may not write
  };
  const Case cases[] = {
      {"OUT read-only", {"render", in, Q("o.wav")}, "o.wav", "o.wav", false},
      {"OUT a link to a read-only file", {"render", in, Q("to-o.wav")}, "o.wav", "to-o.wav", false},
      {"--state-out read-only",
       {"render", in, Q("new.wav"), "--state-out", Q("s.chunk")},
       "s.chunk",
       "s.chunk",
       false},
      {"snapshot's PNG read-only", {"snapshot", Q("shot.png")}, "shot.png", "shot.png", false},
      {"OUT another user's", {"render", in, Q("root.wav")}, "root.wav", "root.wav", true},
  };
  const auto prepare = [&](const Case& c) {
    unlink(Q(c.kept).c_str());
    WriteText(Q(c.kept), "keep me");
    if (root && !c.othersFile) {
      ASSERT_EQ(chown(Q(c.kept).c_str(), kUser, kUser), 0);
    }
    ASSERT_EQ(chmod(Q(c.kept).c_str(), c.othersFile ? 0644 : 0444), 0);
  };
  for (const Case& c : cases) {
    if (c.othersFile && !root) continue;  // no other user's file to be had
    prepare(c);
    const std::vector<std::string> before = Files(dir);
    std::vector<std::string> args = asUser;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Finish(Start(args, limits, program));
    ExpectOneError(r, c.what, "cannot write " + Q(c.named) + ": Permission denied");
    EXPECT_TRUE(ReadText(Q(c.kept)) == "keep me") << c.what;
    EXPECT_EQ(Files(dir), before) << c.what;
  }
  if (!root) return;
  for (const Case& c : cases) {
    prepare(c);
    const Result r = Finish(Start(c.args));
    EXPECT_EQ(r.code, 0) << c.what << ": " << r.err;
    EXPECT_TRUE(ReadText(Q(c.kept)) != "keep me") << c.what;
    EXPECT_EQ(Mode(Q(c.kept)), c.othersFile ? 0644u : 0444u) << c.what;
  }
}

TEST_F(CliSafety, ClippedIntegerOutputIsCountedAndThePeakIsWhatWasWritten)
{
  WriteAudio(P("loud16.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 8000, 0.95f);
  WriteAudio(P("loudf.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, 8000, 0.95f);
  // Full output gain drives the limited chain well past full scale.
  Result r = Run("render " + Quote(P("loud16.wav")) + " " + Quote(P("o16.wav")) + " --set Output=2");
  ASSERT_EQ(r.code, 0) << r.err;
  SF_INFO info{};
  SNDFILE* f = sf_open(P("o16.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  std::vector<short> s(static_cast<size_t>(info.frames));
  sf_readf_short(f, s.data(), info.frames);
  sf_close(f);
  const long long atFullScale =
      std::count_if(s.begin(), s.end(), [](short v) { return v == 32767 || v == -32768; });
  ASSERT_GT(atFullScale, 0);
  EXPECT_EQ(r.err, "zarquel-host: warning: " + std::to_string(atFullScale) +
                       " samples clipped at the output format's full scale\n");
  EXPECT_NE(r.out.find("Peak level: 1.000000 (0.00 dBFS)"), std::string::npos) << r.out;

  // A float file holds the level past full scale, and says so.
  r = Run("render " + Quote(P("loudf.wav")) + " " + Quote(P("of.wav")) + " --set Output=2");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<float> written = ReadAudio(P("of.wav")).samples;
  float peak = 0.0f;
  for (float v : written) peak = std::max(peak, std::fabs(v));
  ASSERT_GT(peak, 1.0f);
  char line[64];
  std::snprintf(line, sizeof line, "Peak level: %.6f", static_cast<double>(peak));
  EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
}

TEST_F(CliSafety, AParameterSetTwiceSaysWhichValueIsUsed)
{
  const std::string in = Quote(P("in.wav"));
  Result r =
      Run("render " + in + " " + Quote(P("twice.wav")) + " --set Drive=3 --set Tone=2 --set drive=5 --quiet");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "zarquel-host: warning: Drive is set more than once; the last value, 5, is used\n");
  r = Run("render " + in + " " + Quote(P("once.wav")) + " --set Tone=2 --set Drive=5 --quiet");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadText(P("twice.wav")), ReadText(P("once.wav")));
  // The value used is the clamped one.
  r = Run("render " + in + " " + Quote(P("clamped.wav")) + " --set Drive=3 --set Drive=50 --quiet");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err,
            "zarquel-host: warning: Drive=50 is outside 1 .. 7; clamped to 7\n"
            "zarquel-host: warning: Drive is set more than once; the last value, 7, is used\n");
}

}  // namespace
