// What zarquel-host writes reaches only the place meant for it, whole, or
// the command fails: standard descriptors closed at start never become an
// output's, a failed write to standard output fails the command, the files of
// one render appear together or not at all, an output that cannot be
// replaced whole (a pipe) is refused, and too low a limit on open files is
// named as such.
#include "CliFixture.h"

#include <chrono>

#include <filesystem>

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

// The render's input is a FIFO whose writer changes the outputs' folders
// while the render runs, once both output files exist (unnamed); whatever
// fails, every output is as it was before the command, and no temporary
// file stays.
TEST_F(CliOutput, TheOutputsOfARenderAppearTogetherOrNotAtAll)
{
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
  const std::string audio = ReadText(P("in.wav"));
  const std::string outDir = P("a"), stateDir = P("s");
  const std::string out = outDir + "/out.wav", state = stateDir + "/st";
  const auto temporaryIn = [this](const std::string& dir) {
    for (const std::string& name : Files(dir))
      if (name.rfind(".zarquel.", 0) == 0) return true;
    return false;
  };
  // Runs in the writer: waits (a generous while) until the render has made
  // both output files, then does what the case does.
  const auto once = [&](const std::function<void()>& change) -> std::function<void()> {
    return [&outDir, &stateDir, change] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while ((UnnamedFiles(outDir).empty() || UnnamedFiles(stateDir).empty()) &&
             std::chrono::steady_clock::now() < end)
        usleep(1000);
      change();
    };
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
    std::filesystem::remove_all(outDir);
    std::filesystem::remove_all(stateDir);
    ASSERT_EQ(mkdir(outDir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(stateDir.c_str(), 0755), 0);
    WriteText(out, "old audio");
    if (c.stateBefore) WriteText(state, "old state");
    const pid_t writer = StartWriter(P("fifo"), audio, 300, once(c.change));
    const Result r = Finish(Start({"render", P("fifo"), out, "--state-out", state, "--quiet"}));
    StopWriter(writer);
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
  std::filesystem::remove_all(stateDir);
  ASSERT_EQ(mkdir(stateDir.c_str(), 0755), 0);
  const pid_t writer = StartWriter(P("fifo"), audio, 300);
  const Result r = Finish(Start({"render", P("fifo"), out, "--state-out", state, "--quiet"}));
  StopWriter(writer);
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

}  // namespace
