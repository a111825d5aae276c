// scripts/run.sh: the host runs in the caller's folder, so relative paths
// are the caller's, and only the build's set-up runs in the checkout; once
// set up, a call neither checks the packages nor configures again, and the
// build's output stays off the host's stdout. The script runs from a copy in
// a checkout of the test's own, with the package check and CMake replaced by
// recorders, and the real zarquel-host linked in as the build's.
#include "host/CliFixture.h"

#include <vector>

namespace {

using namespace zqcli;

class RunScriptTest : public CliTest {
protected:
  void SetUp() override
  {
    CliTest::SetUp();
    for (const char* dir : {"checkout", "checkout/scripts", "checkout/examples", "checkout/build",
                            "checkout/build/dev", "checkout/build/dev/host", "bin", "work"})
      ASSERT_EQ(mkdir(P(dir).c_str(), 0755), 0) << dir;
    ASSERT_EQ(Sh("cp " + Quote(ZQ_RUN_SCRIPT) + " checkout/scripts/run.sh"), 0);
    WriteText(P("checkout/scripts/debian-packages.txt"), "cmake\nninja-build\n");
    WriteScript("checkout/scripts/deps.sh", "echo \"$PWD deps\" >>\"$ZQ_STEPS\"\n");
    // -j's count is the machine's; the steps name it N.
    WriteScript("bin/cmake",
                "echo \"$PWD cmake $*\" | sed -E 's/-j [0-9]+/-j N/' >>\"$ZQ_STEPS\"\n"
                "echo 'ninja: no work to do.'\n"
                "exit \"${ZQ_CMAKE_RESULT:-0}\"\n");
    ASSERT_EQ(symlink(ZQ_HOST_PATH, P("checkout/build/dev/host/zarquel-host").c_str()), 0);
    ASSERT_EQ(symlink(ZQ_EXAMPLE_AUDIO, P("checkout/examples/zarquel-riff.wav").c_str()), 0);
    ASSERT_EQ(rename(P("in.wav").c_str(), P("work/in.wav").c_str()), 0);
    SetUpDone(true, true);
  }

  // The state of a checkout that has been set up (its stamp the list's) or
  // not, and built or not.
  void SetUpDone(bool stampCurrent, bool built)
  {
    if (stampCurrent)
      ASSERT_EQ(Sh("sha256sum <checkout/scripts/debian-packages.txt >checkout/build/debian-packages.sha256"),
                0);
    else WriteText(P("checkout/build/debian-packages.sha256"), "an older list\n");
    if (built) WriteText(P("checkout/build/dev/build.ninja"), "");
    else unlink(P("checkout/build/dev/build.ninja").c_str());
  }

  void WriteScript(const std::string& name, const std::string& body)
  {
    WriteText(P(name), "#!/bin/sh\n" + body);
    ASSERT_EQ(chmod(P(name).c_str(), 0755), 0);
  }

  // A shell command in the test's folder.
  int Sh(const std::string& command) { return std::system(("cd " + Quote(mDir) + " && " + command).c_str()); }

  // The script, called by a relative path from the caller's folder, work/.
  Result RunScript(const std::string& args, const std::string& env = "")
  {
    unlink(P("steps").c_str());
    const std::string command = "cd work && env PATH=" + Quote(P("bin")) +
                                ":\"$PATH\" ZQ_STEPS=" + Quote(P("steps")) + " " + env +
                                " ../checkout/scripts/run.sh " + args + " >../.stdout 2>../.stderr";
    const int status = Sh(command);
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(P(".stdout")), ReadText(P(".stderr"))};
    unlink(P(".stdout").c_str());
    unlink(P(".stderr").c_str());
    return r;
  }

  // The recorded steps, the checkout's path written CHECKOUT.
  std::vector<std::string> Steps()
  {
    std::vector<std::string> steps;
    std::istringstream lines(ReadText(P("steps")));
    const std::string checkout = P("checkout");
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(checkout, 0) == 0) line = "CHECKOUT" + line.substr(checkout.size());
      steps.push_back(line);
    }
    return steps;
  }
};

const std::string kBuild = "CHECKOUT cmake --build --preset dev -j N --target zarquel-host";

TEST_F(RunScriptTest, ArgumentsAreTakenFromTheCallersFolder)
{
  const Result r = RunScript("render in.wav out.wav --set Drive=3");
  ASSERT_EQ(r.code, 0) << r.err;
  const AudioInfo in = ReadAudio(P("work/in.wav")), out = ReadAudio(P("work/out.wav"));
  EXPECT_EQ(out.frames, in.frames);
  EXPECT_EQ(out.rate, in.rate);
  EXPECT_FALSE(Exists(P("checkout/out.wav")));
  // The host's stdout is its own; the build's goes to stderr.
  EXPECT_EQ(r.out.rfind("Rendered ", 0), 0u) << r.out;
  EXPECT_NE(r.err.find("ninja: no work to do."), std::string::npos) << r.err;

  // A host failure is the script's, in the host's words.
  const Result missing = RunScript("render nothere.wav out2.wav");
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("cannot read nothere.wav"), std::string::npos) << missing.err;
}

TEST_F(RunScriptTest, WithoutArgumentsTheExampleIsWrittenIntoTheCheckout)
{
  const Result r = RunScript("");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Wrote build/out/example-zarquel.wav"), std::string::npos) << r.out;
  EXPECT_EQ(ReadAudio(P("checkout/build/out/example-zarquel.wav")).frames,
            ReadAudio(ZQ_EXAMPLE_AUDIO).frames);
  EXPECT_FALSE(Exists(P("work/build")));
}

TEST_F(RunScriptTest, SetUpRunsOnlyWhenThePackageListChangedOrTheBuildIsMissing)
{
  const struct {
    const char* how;
    bool stampCurrent, built;
    const char* env;
    std::vector<std::string> steps;
  } cases[] = {
      {"set up and built", true, true, "", {kBuild}},
      {"the package list changed", false, true, "", {"CHECKOUT deps", kBuild}},
      {"no build", true, false, "", {"CHECKOUT deps", "CHECKOUT cmake --preset dev", kBuild}},
      {"neither", false, false, "", {"CHECKOUT deps", "CHECKOUT cmake --preset dev", kBuild}},
      {"the build's job count chosen",
       true,
       true,
       "CMAKE_BUILD_PARALLEL_LEVEL=3",
       {"CHECKOUT cmake --build --preset dev --target zarquel-host"}},
  };
  const std::string stamp = P("checkout/build/debian-packages.sha256");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    SetUpDone(c.stampCurrent, c.built);
    const Result r = RunScript("info", c.env);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Plug-in:", 0), 0u) << r.out;
    EXPECT_EQ(Steps(), c.steps);
    // The stamp is the list's once the packages have been checked.
    const std::string expected = ReadText(stamp);
    SetUpDone(true, true);
    EXPECT_EQ(ReadText(stamp), expected);
  }
}

TEST_F(RunScriptTest, AFailedSetUpOrBuildRunsNoHost)
{
  const struct {
    const char* how;
    const char* deps;
    const char* env;
    bool stampStale;  // so that the next call checks again
  } cases[] = {
      {"package check fails", "exit 3\n", "", true},
      {"build fails", "", "ZQ_CMAKE_RESULT=2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    WriteScript("checkout/scripts/deps.sh", c.deps);
    SetUpDone(false, true);
    const Result r = RunScript("render in.wav out.wav", c.env);
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists(P("work/out.wav")));
    EXPECT_EQ(ReadText(P("checkout/build/debian-packages.sha256")) == "an older list\n", c.stampStale);
  }
}

}  // namespace
