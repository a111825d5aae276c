// zarquel-host editor: the editor in a window on the test's X display (label
// xvfb). An interrupt closes the window as the user would and the state is
// saved; without a usable display the command says so in one line and
// writes nothing.
#include "host/CliFixture.h"

#include <chrono>
#include <thread>

namespace {

using namespace zqcli;

// DISPLAY set (or unset, for null) for the life of the object.
class DisplayVariable {
public:
  explicit DisplayVariable(const char* value)
  {
    if (const char* old = std::getenv("DISPLAY")) mOld = old, mHadOld = true;
    if (value) setenv("DISPLAY", value, 1);
    else unsetenv("DISPLAY");
  }
  ~DisplayVariable()
  {
    if (mHadOld) setenv("DISPLAY", mOld.c_str(), 1);
    else unsetenv("DISPLAY");
  }

private:
  std::string mOld;
  bool mHadOld = false;
};

class CliEditorTest : public CliTest {
protected:
  // Waits until the host says the window is open (or has ended).
  bool WaitForOpen(pid_t pid)
  {
    for (int i = 0; i < 600; ++i) {
      if (ReadText(P(".stdout")).find("Editor open") != std::string::npos) return true;
      if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

TEST_F(CliEditorTest, WithoutAUsableDisplayItSaysSoInOneLineAndWritesNothing)
{
  const struct {
    const char* display;
    const char* says;
  } cases[] = {
      {nullptr, "DISPLAY is not set"},
      {"", "DISPLAY is not set"},
      {":9997", "cannot open the X display ':9997'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display ? c.display : "(unset)");
    DisplayVariable display(c.display);
    const Result r = Run("editor --state-out " + Quote(P("s.chunk")));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists(P("s.chunk")));
  }
}

TEST_F(CliEditorTest, AnInterruptClosesTheWindowAndSavesTheStateAsARenderWould)
{
  // The editor's instance is the stereo one.
  WriteAudio(P("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 4800);
  const Result rendered = Run("render " + Quote(P("in.wav")) + " " + Quote(P("out.wav")) +
                              " --set Drive=4 --set Tone=-3 --state-out " + Quote(P("render.chunk")));
  ASSERT_EQ(rendered.code, 0) << rendered.err;

  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    unlink(P("editor.chunk").c_str());
    const pid_t pid =
        Start({"editor", "--set", "Drive=4", "--set", "Tone=-3", "--state-out", P("editor.chunk")});
    ASSERT_TRUE(WaitForOpen(pid)) << ReadText(P(".stderr"));
    EXPECT_FALSE(Exists(P("editor.chunk")));  // saved when the window closes, not before
    kill(pid, sig);
    const Result r = Finish(pid);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("State saved to"), std::string::npos) << r.out;
    EXPECT_EQ(ReadText(P("editor.chunk")), ReadText(P("render.chunk")));
  }
  // Nothing left behind: no temporary files beside the outputs.
  EXPECT_EQ(Files(), (std::vector<std::string>{"editor.chunk", "in.wav", "out.wav", "render.chunk"}));
}

TEST_F(CliEditorTest, ABadStateFileFailsBeforeAnyWindowOpens)
{
  WriteText(P("bad.chunk"), "not a chunk");
  const Result r = Run("editor --state-in " + Quote(P("bad.chunk")));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("not a valid state chunk"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(CliEditorTest, AModuleWithoutItsImagesStillOpensTheEditorAndSaysSoOnce)
{
  mkdir(P("loose").c_str(), 0755);
  const std::string module = P("loose/Zarquel.so");
  ASSERT_EQ(std::system(("cp " + Quote(ZQ_MODULE_PATH) + " " + Quote(module)).c_str()), 0);
  const pid_t pid = Start({"editor", "--module", module});
  ASSERT_TRUE(WaitForOpen(pid)) << ReadText(P(".stderr"));
  kill(pid, SIGINT);
  const Result r = Finish(pid);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("editor image resources/img/bg.png not loaded: no bundle"), std::string::npos)
      << r.err;
}

}  // namespace
