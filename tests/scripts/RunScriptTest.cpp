// The project's scripts, each run as it is from a copy in a checkout of the
// test's own, whose outside tools (CMake, CTest, dpkg-query, git,
// clang-format, ImageMagick's import, the X display of xvfb-run.sh, a fuzz
// target) are recorders that log one line a call; the real zarquel-host is
// the build's, behind a wrapper that only fakes its `editor` window. Nothing
// of the caller's environment reaches a script but what the test gives it.
//
// scripts/run.sh: the host runs in the caller's folder, so relative paths are
// the caller's, and only the build's set-up runs in the checkout; once set
// up, a call neither checks the packages nor configures again, and the
// build's output stays off the host's stdout. scripts/test.sh: the build and
// test jobs as the caller limits them. Every script finds its checkout
// through links, from any folder; editor-screenshot.sh writes a relative OUT
// into the caller's folder.
#include "host/CliFixture.h"

#include <dirent.h>

#include <climits>
#include <set>
#include <vector>

namespace {

using namespace zqcli;

// nproc's answer in the tests, so that a count of the machine's own shows.
const std::string kCores = "5";

class ScriptTest : public CliTest {
protected:
  void SetUp() override
  {
    CliTest::SetUp();
    for (const char* dir : {"checkout",
                            "checkout/scripts",
                            "checkout/fuzz",
                            "checkout/fuzz/x",
                            "checkout/fuzz/x/corpus",
                            "checkout/.ci",
                            "checkout/tests",
                            "checkout/tests/support",
                            "checkout/docs",
                            "checkout/examples",
                            "checkout/build",
                            "checkout/build/dev",
                            "checkout/build/dev/host",
                            "checkout/build/bench",
                            "checkout/build/bench/bench",
                            "checkout/build/fuzz",
                            "checkout/build/fuzz/fuzz",
                            "bin",
                            "links",
                            "home",
                            "work"})
      ASSERT_EQ(mkdir(P(dir).c_str(), 0755), 0) << dir;
    const std::string source = ZQ_SOURCE_DIR;
    ASSERT_EQ(Sh("cp -p " + Quote(source) + "/scripts/*.sh checkout/scripts/ && cp -p " +
                 Quote(source + "/fuzz/run.sh") + " checkout/fuzz/ && cp -p " + Quote(source + "/.ci/run") +
                 " checkout/.ci/"),
              0);
    WriteText(P("checkout/scripts/debian-packages.txt"), "# the build's\ncmake\nninja-build\n");
    WriteText(P("checkout/scripts/screenshot-packages.txt"), "imagemagick\n");
    WriteText(P("checkout/scripts/bench-packages.txt"), "hyperfine\n");
    // Each recorder's line starts with its folder; the checkout's path and the
    // caller's are written CHECKOUT and WORK in Steps().
    WriteScript("bin/cmake",
                "echo \"$PWD cmake $*${CMAKE_BUILD_PARALLEL_LEVEL:+ [CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_"
                "PARALLEL_LEVEL]}\" >>\"$ZQ_STEPS\"\n"
                "echo 'ninja: no work to do.'\n"
                "exit \"${ZQ_CMAKE_RESULT:-0}\"\n");
    WriteScript("bin/ctest",
                "echo \"$PWD ctest $*${CTEST_PARALLEL_LEVEL:+ [CTEST_PARALLEL_LEVEL=$CTEST_PARALLEL_"
                "LEVEL]}\" >>\"$ZQ_STEPS\"\n");
    WriteScript("bin/nproc", "echo " + kCores + "\n");
    // Every package installed; the names asked for recorded.
    WriteScript("bin/dpkg-query",
                "names=\nfor a; do case $a in -*) ;; *) names=\"$names $a\"\n"
                "echo \"$a install ok installed\" ;; esac; done\n"
                "echo \"$PWD dpkg-query$names\" >>\"$ZQ_STEPS\"\n");
    WriteScript("bin/git", "echo a.cpp\n");
    WriteScript("bin/clang-format", "echo \"$PWD clang-format $*\" >>\"$ZQ_STEPS\"\n");
    // import -window NAME OUT
    WriteScript("bin/import", "echo \"$PWD import $*\" >>\"$ZQ_STEPS\"\necho picture >\"$3\"\n");
    WriteScript("checkout/tests/support/xvfb-run.sh",
                "echo \"$PWD xvfb-run.sh\" >>\"$ZQ_STEPS\"\nexec \"$@\"\n");
    // The leak suppressions it is given, and its last argument: the seed
    // corpus, when there is one.
    WriteScript("checkout/build/fuzz/fuzz/fuzz_x",
                "for last; do :; done\n"
                "echo \"fuzz_x ${LSAN_OPTIONS%%:*} $last\" >>\"$ZQ_STEPS\"\n"
                "echo '#9 DONE cov: 3 ft: 4' >&2\n");
    // The editor's window stays in the wrapper until an interrupt, as the
    // host's does; perl, as a shell cannot catch the interrupt that its
    // caller ignores for background jobs.
    WriteText(P("checkout/build/dev/host/zarquel-host"),
              "#!/usr/bin/perl\n"
              "use Cwd;\n"
              "exec '" ZQ_HOST_PATH
              "', @ARGV unless @ARGV && $ARGV[0] eq 'editor';\n"
              "open(my $steps, '>>', $ENV{ZQ_STEPS}) or die;\n"
              "print $steps getcwd() . \" zarquel-host @ARGV\\n\";\n"
              "close $steps;\n"
              "$| = 1;\n"
              "$SIG{INT} = sub { exit 0 };\n"
              "print \"Editor open\\n\";\n"
              "sleep 1 while 1;\n");
    ASSERT_EQ(chmod(P("checkout/build/dev/host/zarquel-host").c_str(), 0755), 0);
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

  // A command in the caller's folder, work/, with an environment of the
  // test's making: the recorders first on a system PATH, a HOME of its own,
  // env (NAME=value ...), and nothing else of the caller's but the
  // sanitizers' settings, which the host of a sanitizer build needs.
  Result RunIn(const std::string& command, const std::string& env)
  {
    unlink(P("steps").c_str());
    std::string vars = "PATH=" + Quote(P("bin")) + ":/usr/bin:/bin HOME=" + Quote(P("home")) +
                       " ZQ_STEPS=" + Quote(P("steps"));
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) vars += std::string(" ") + name + "=" + Quote(value);
    const int status =
        Sh("cd work && env -i " + vars + " " + env + " " + command + " >../.stdout 2>../.stderr </dev/null");
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(P(".stdout")), ReadText(P(".stderr"))};
    unlink(P(".stdout").c_str());
    unlink(P(".stderr").c_str());
    return r;
  }

  // run.sh, called by a relative path from the caller's folder.
  Result RunScript(const std::string& args, const std::string& env = "")
  {
    return RunIn("../checkout/scripts/run.sh " + args, env);
  }

  // The recorded steps, the checkout's path written CHECKOUT and the
  // caller's folder WORK (either as given or with its links resolved).
  std::vector<std::string> Steps()
  {
    std::vector<std::string> steps;
    std::istringstream lines(ReadText(P("steps")));
    for (std::string line; std::getline(lines, line);) {
      for (const char* name : {"checkout", "work"}) {
        char real[PATH_MAX];
        for (const std::string& path : {P(name), std::string(realpath(P(name).c_str(), real) ? real : "")})
          for (size_t at; !path.empty() && (at = line.find(path)) != std::string::npos;)
            line.replace(at, path.size(), name == std::string("checkout") ? "CHECKOUT" : "WORK");
      }
      steps.push_back(line);
    }
    return steps;
  }
};

using RunScriptTest = ScriptTest;

const std::string kPackages = "CHECKOUT dpkg-query cmake ninja-build";
const std::string kBuild = "CHECKOUT cmake --build --preset dev -j " + kCores + " --target zarquel-host";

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
    std::vector<std::string> steps;
  } cases[] = {
      {"set up and built", true, true, {kBuild}},
      {"the package list changed", false, true, {kPackages, kBuild}},
      {"no build", true, false, {kPackages, "CHECKOUT cmake --preset dev", kBuild}},
      {"neither", false, false, {kPackages, "CHECKOUT cmake --preset dev", kBuild}},
  };
  const std::string stamp = P("checkout/build/debian-packages.sha256");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    SetUpDone(c.stampCurrent, c.built);
    const Result r = RunScript("info");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Plug-in:", 0), 0u) << r.out;
    EXPECT_EQ(Steps(), c.steps);
    // The stamp is the list's once the packages have been checked.
    const std::string expected = ReadText(stamp);
    SetUpDone(true, true);
    EXPECT_EQ(ReadText(stamp), expected);
  }
}

// CMake reads CMAKE_BUILD_PARALLEL_LEVEL itself when no -j is given; without
// it the build takes one job a core, not Ninja's own count.
TEST_F(RunScriptTest, TheBuildJobsAreCMakesVariableElseOneACore)
{
  const struct {
    const char* env;
    std::string build;
  } cases[] = {
      {"", kBuild},
      {"CMAKE_BUILD_PARALLEL_LEVEL=3",
       "CHECKOUT cmake --build --preset dev --target zarquel-host [CMAKE_BUILD_PARALLEL_LEVEL=3]"},
      {"CMAKE_BUILD_PARALLEL_LEVEL=", kBuild},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    const Result r = RunScript("info", c.env);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Steps(), std::vector<std::string>{c.build});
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

// However the script is reached, it works on the checkout it lives in, and
// the host on the caller's files.
TEST_F(RunScriptTest, TheCheckoutIsFoundThroughLinks)
{
  ASSERT_EQ(symlink(P("checkout/scripts/run.sh").c_str(), P("links/absolute").c_str()), 0);
  ASSERT_EQ(symlink("../checkout/scripts/run.sh", P("links/relative").c_str()), 0);
  ASSERT_EQ(symlink("relative", P("links/chained").c_str()), 0);
  ASSERT_EQ(symlink("../checkout/scripts", P("links/scripts").c_str()), 0);
  for (const char* call :
       {"../links/absolute", "../links/relative", "../links/chained", "../links/scripts/run.sh"}) {
    SCOPED_TRACE(call);
    unlink(P("work/out.wav").c_str());
    const Result r = RunIn(std::string(call) + " render in.wav out.wav", "");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Steps(), std::vector<std::string>{kBuild});
    EXPECT_EQ(ReadAudio(P("work/out.wav")).frames, ReadAudio(P("work/in.wav")).frames);
  }
}

// scripts/test.sh's steps, in order: what CMake sees of the build jobs
// (cmakeEnv, on every cmake call; buildJobs, on the builds), and what CTest
// sees of the test jobs (ctestJobs, in the optimised and sanitizer stages;
// ctestEnv, on every ctest call).
std::vector<std::string> TestScriptSteps(const std::string& cmakeEnv, const std::string& buildJobs,
                                         const std::string& ctestJobs, const std::string& ctestEnv)
{
  std::vector<std::string> steps = {kPackages, "CHECKOUT clang-format --dry-run --Werror a.cpp"};
  for (const std::string preset : {"dev", "asan", "tsan"}) {
    steps.push_back("CHECKOUT cmake --preset " + preset + cmakeEnv);
    steps.push_back("CHECKOUT cmake --build --preset " + preset + buildJobs + cmakeEnv);
  }
  steps.push_back("CHECKOUT xvfb-run.sh");
  steps.push_back("CHECKOUT ctest --preset dev" + ctestJobs + ctestEnv);
  steps.push_back("CHECKOUT ctest --preset asan" + ctestJobs + ctestEnv);
  steps.push_back("CHECKOUT ctest --preset tsan --no-tests=ignore" + ctestEnv);
  steps.push_back("CHECKOUT cmake --preset fuzz" + cmakeEnv);
  steps.push_back("CHECKOUT cmake --build --preset fuzz" + buildJobs + cmakeEnv);
  steps.push_back("fuzz_x suppressions=CHECKOUT/tests/lsan.supp CHECKOUT/fuzz/x/corpus");
  return steps;
}

const std::string kJobs = " -j " + kCores;

using TestScriptTest = ScriptTest;

// The builds take CMAKE_BUILD_PARALLEL_LEVEL as run.sh does; the tests take
// CTEST_PARALLEL_LEVEL, given to ctest as -j since a test preset's own count
// would win over the variable; either is one a core when unset.
TEST_F(TestScriptTest, TheBuildAndTestJobsAreTheCallersElseOneACore)
{
  const std::string cmake = " [CMAKE_BUILD_PARALLEL_LEVEL=3]", ctest = " [CTEST_PARALLEL_LEVEL=2]";
  const struct {
    const char* env;
    std::vector<std::string> steps;
  } cases[] = {
      {"", TestScriptSteps("", kJobs, kJobs, "")},
      {"CMAKE_BUILD_PARALLEL_LEVEL=3", TestScriptSteps(cmake, "", kJobs, "")},
      {"CTEST_PARALLEL_LEVEL=2", TestScriptSteps("", kJobs, " -j 2", ctest)},
      {"CMAKE_BUILD_PARALLEL_LEVEL=3 CTEST_PARALLEL_LEVEL=2", TestScriptSteps(cmake, "", " -j 2", ctest)},
      {"CMAKE_BUILD_PARALLEL_LEVEL= CTEST_PARALLEL_LEVEL=", TestScriptSteps("", kJobs, kJobs, "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    const Result r = RunIn("../checkout/scripts/test.sh", std::string(c.env) + " ZQ_FUZZ_SECONDS=1");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("All test stages passed."), std::string::npos) << r.out;
    EXPECT_EQ(Steps(), c.steps);
  }
}

using EditorScreenshotScriptTest = ScriptTest;

// A relative OUT, like the host's own arguments, is the caller's; the
// default picture is the checkout's.
TEST_F(EditorScreenshotScriptTest, ThePictureGoesWhereTheCallerSays)
{
  ASSERT_EQ(mkdir(P("work/pictures").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(P("elsewhere").c_str(), 0755), 0);
  const struct {
    std::string args, picture, out, host;
  } cases[] = {
      {"shot.png", "work/shot.png", "shot.png", "--set Drive=5 --set Tone=3"},
      {"pictures/shot.png --set Drive=2 --state-in s.chunk", "work/pictures/shot.png", "pictures/shot.png",
       "--set Drive=2 --state-in s.chunk"},
      {Quote(P("elsewhere/shot.png")), "elsewhere/shot.png", P("elsewhere/shot.png"),
       "--set Drive=5 --set Tone=3"},
      {"", "checkout/docs/editor-window.png", P("checkout/docs/editor-window.png"),
       "--set Drive=5 --set Tone=3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = RunIn("../checkout/scripts/editor-screenshot.sh " + c.args, "");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadText(P(c.picture)), "picture\n");
    const std::string wrote = "Wrote " + c.out + "\n";
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), wrote.size())), wrote);
    // The host runs in the caller's folder.
    const std::vector<std::string> steps = Steps();
    ASSERT_EQ(steps.size(), 7u) << r.err;
    EXPECT_EQ(steps[4], "WORK xvfb-run.sh");
    EXPECT_EQ(steps[5], "WORK zarquel-host editor " + c.host);
    unlink(P(c.picture).c_str());
  }
  EXPECT_EQ(Sh("test -z \"$(find checkout work elsewhere -name '*.png')\""), 0) << "stray pictures";
}

using ScriptLinkTest = ScriptTest;

// Every script of scripts/ (and the fuzz runner and CI's), called through a
// link from another folder, works on the checkout it lives in. The bench
// scripts stop at the missing benchmarks, after their set-up in the checkout.
TEST_F(ScriptLinkTest, EveryScriptFindsItsCheckoutThroughALinkFromAnotherFolder)
{
  const std::vector<std::string> testSteps = TestScriptSteps("", kJobs, kJobs, "");
  const struct {
    std::string script, args;
    int code;
    std::vector<std::string> steps;
  } cases[] = {
      {"scripts/run.sh", "info", 0, {kBuild}},
      {"scripts/deps.sh", "", 0, {"WORK dpkg-query cmake ninja-build"}},
      {"scripts/check-format.sh", "", 0, {"CHECKOUT clang-format --dry-run --Werror a.cpp"}},
      {"scripts/test.sh", "", 0, testSteps},
      {".ci/run", "", 0, testSteps},
      {"scripts/editor-screenshot.sh",
       "shot.png",
       0,
       {kPackages, "CHECKOUT dpkg-query imagemagick", "CHECKOUT cmake --preset dev", kBuild,
        "WORK xvfb-run.sh", "WORK zarquel-host editor --set Drive=5 --set Tone=3",
        "WORK import -window Zarquel shot.png"}},
      {"scripts/bench.sh",
       "",
       1,
       {kPackages, "CHECKOUT cmake --preset bench", "CHECKOUT cmake --build --preset bench -j " + kCores}},
      {"scripts/bench-render.sh", "", 1, {"CHECKOUT dpkg-query hyperfine"}},
      {"scripts/bench-editor.sh", "", 1, {"CHECKOUT dpkg-query hyperfine"}},
      {"fuzz/run.sh",
       "../checkout/build/fuzz 1",
       0,
       {"fuzz_x suppressions=CHECKOUT/tests/lsan.supp CHECKOUT/fuzz/x/corpus"}},
  };
  std::set<std::string> covered;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    covered.insert(c.script);
    const std::string link = P("links/zq" + std::to_string(++n));
    ASSERT_EQ(symlink(P("checkout/" + c.script).c_str(), link.c_str()), 0);
    const Result r = RunIn(Quote(link) + " " + c.args, "ZQ_FUZZ_SECONDS=1");
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(Steps(), c.steps) << r.err;
  }
  EXPECT_TRUE(Exists(P("work/shot.png")));

  // A script added to scripts/ needs a row here.
  DIR* dir = opendir(ZQ_SOURCE_DIR "/scripts");
  ASSERT_NE(dir, nullptr);
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".sh") == 0) {
      EXPECT_EQ(covered.count("scripts/" + name), 1u) << name << " has no row";
    }
  }
  closedir(dir);
}

}  // namespace
