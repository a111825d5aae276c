// zarquel-host editor: the editor in a window on the test's X display (label
// xvfb). An interrupt closes the window as the user would and the state is
// saved (a kill leaves the previous one); so does every other way the window
// closes, with a window manager and without. A lost X connection saves the
// state and fails in one line, met in a read or in a write (through a relay
// the test cuts); a stdout that nobody reads loses no state either. Without a
// usable display, or without room for GNUstep's own files, the command says
// so in one line and writes nothing. The window keeps the editor's size, and
// tells the window manager so.
#include "ZarquelResource.h"
#include "host/CliFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace zqcli;
namespace fs = std::filesystem;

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

// Stops the GNUstep servers (gdnc, gpbs) that a session in the folder
// session started: AppKit starts them as daemons that outlive the program.
void StopGnustepServersOf(const std::string& session)
{
  const std::string mark = "TEMP=" + session;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string comm = ReadText(entry.path() / "comm");
    if (comm != "gdnc\n" && comm != "gpbs\n") continue;
    const std::string environ = ReadText(entry.path() / "environ");
    for (size_t at = 0; at < environ.size();) {
      const size_t end = std::min(environ.find('\0', at), environ.size());
      if (environ.compare(at, end - at, mark) == 0) kill(std::stoi(name), SIGKILL);
      at = end + 1;
    }
  }
}

// The output of a shell command, its last newline dropped.
std::string Output(const std::string& command)
{
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The X clients' way to a server, relayed by the test: a display of its own,
// whose socket (the abstract one, where Xlib looks first) carries every
// connection to the server's. CutWritesOf makes a process's connections
// what a dead server's are to a client that writes before it reads: its
// writes fail (EPIPE, and SIGPIPE unless ignored), while what the server
// sent still arrives and no read sees the end.
class XRelay {
public:
  explicit XRelay(const std::string& serverNumber) : mServerName("/tmp/.X11-unix/X" + serverNumber)
  {
    mListen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mListen < 0) return;
    // The first number no server holds: a server binds the abstract name
    // too, and passes over one that is taken.
    for (int number = 0; number < 1000 && mName.empty(); ++number)
      if (Bind(mListen, "/tmp/.X11-unix/X" + std::to_string(number))) mName = ":" + std::to_string(number);
    if (mName.empty() || listen(mListen, 16) != 0 || pipe2(mStop, O_CLOEXEC) != 0) return;
    mThread = std::thread([this] { Relay(); });
  }
  ~XRelay()
  {
    if (mThread.joinable()) {
      const char byte = 0;
      (void)!write(mStop[1], &byte, 1);
      mThread.join();
    }
    for (const Link& l : mLinks) close(l.client), close(l.server);
    for (int fd : {mListen, mStop[0], mStop[1]})
      if (fd >= 0) close(fd);
  }
  XRelay(const XRelay&) = delete;
  XRelay& operator=(const XRelay&) = delete;

  bool Ready() const { return mThread.joinable(); }
  const std::string& Name() const { return mName; }
  // How many connections were cut.
  int CutWritesOf(pid_t pid)
  {
    std::lock_guard<std::mutex> lock(mLock);
    int cut = 0;
    for (Link& l : mLinks)
      if (l.peer == pid && !l.cut) l.cut = shutdown(l.client, SHUT_RD) == 0, cut += l.cut;
    return cut;
  }

private:
  struct Link {
    int client, server;
    pid_t peer;
    bool cut;
  };

  static socklen_t Abstract(const std::string& name, sockaddr_un& address)
  {
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  }
  static bool Bind(int fd, const std::string& name)
  {
    sockaddr_un address;
    const socklen_t size = Abstract(name, address);
    return bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0;
  }

  static bool Carry(int from, int to)
  {
    char buf[65536];
    const ssize_t n = read(from, buf, sizeof buf);
    for (ssize_t done = 0; n > 0 && done < n;) {
      const ssize_t w = send(to, buf + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
      if (w <= 0) return false;
      done += w;
    }
    return n > 0;
  }

  void Accept()
  {
    const int client = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize);
    sockaddr_un address;
    const socklen_t size = Abstract(mServerName, address);
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), size) != 0) {
      close(client);
      if (server >= 0) close(server);
      return;
    }
    std::lock_guard<std::mutex> lock(mLock);
    mLinks.push_back({client, server, peer.pid, false});
  }

  void Relay()
  {
    for (;;) {
      std::vector<pollfd> fds{{mStop[0], POLLIN, 0}, {mListen, POLLIN, 0}};
      {
        std::lock_guard<std::mutex> lock(mLock);
        for (const Link& l : mLinks) {
          fds.push_back({l.server, POLLIN, 0});
          // A cut client's side reads as ended; what it writes goes nowhere.
          fds.push_back({l.cut ? -1 : l.client, POLLIN, 0});
        }
      }
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents) return;
      if (fds[1].revents) Accept();
      std::lock_guard<std::mutex> lock(mLock);
      for (size_t i = 2; i + 1 < fds.size(); i += 2) {
        const bool fromServer = fds[i].revents != 0, fromClient = fds[i + 1].revents != 0;
        if (!fromServer && !fromClient) continue;
        auto link =
            std::find_if(mLinks.begin(), mLinks.end(), [&](const Link& l) { return l.server == fds[i].fd; });
        if (link == mLinks.end()) continue;
        // Checked at the poll's time: a cut since then drops nothing but the end.
        bool open = true;
        if (fromServer) open = Carry(link->server, link->client);
        if (open && fromClient && !link->cut) open = Carry(link->client, link->server);
        if (!open) {
          close(link->client);
          close(link->server);
          mLinks.erase(link);
        }
      }
    }
  }

  std::string mServerName, mName;
  int mListen = -1;
  int mStop[2] = {-1, -1};
  std::mutex mLock;
  std::vector<Link> mLinks;
  std::thread mThread;
};

// An X server of the test's own, DISPLAY naming it for the life of the
// object, with openbox managing its windows or no manager at all; its own so
// that a manager touches no other test's windows, and so that it can end.
// Relayed, its clients reach it through an XRelay. numberFile is where the
// server tells its display number.
class OwnDisplay {
public:
  OwnDisplay(bool manager, const std::string& numberFile, bool relayed = false)
  {
    const int fd = open(numberFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    const std::string fdText = std::to_string(fd);
    mServer = fork();
    if (mServer == 0) {
      Quiet();
      execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fd);
    // The server writes its display number once it takes connections.
    for (int i = 0; i < 400 && mName.empty(); ++i) {
      const std::string number = ReadText(numberFile);
      if (!number.empty() && number.back() == '\n') mName = ":" + number.substr(0, number.size() - 1);
      else if (waitpid(mServer, nullptr, WNOHANG) == mServer) mServer = -1;
      if (mServer < 0) break;
      if (mName.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    unlink(numberFile.c_str());
    if (mName.empty()) return;
    if (relayed) {
      mRelay = std::make_unique<XRelay>(mName.substr(1));
      if (!mRelay->Ready()) return;
    }
    mDisplay = std::make_unique<DisplayVariable>(relayed ? mRelay->Name().c_str() : mName.c_str());
    if (!manager) return;
    mManager = fork();
    if (mManager == 0) {
      Quiet();
      execlp("openbox", "openbox", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200 && std::system("wmctrl -m >/dev/null 2>&1") != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~OwnDisplay()
  {
    if (mManager > 0) kill(mManager, SIGTERM), waitpid(mManager, nullptr, 0);
    End();
  }
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  bool Ready() const { return mDisplay != nullptr; }
  XRelay* Relay() const { return mRelay.get(); }
  // The server goes, as when its machine's session ends.
  void End()
  {
    if (mServer > 0) kill(mServer, SIGTERM), waitpid(mServer, nullptr, 0);
    mServer = -1;
  }

private:
  // The server's and the manager's chatter stays out of the test's output.
  static void Quiet()
  {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
  }

  pid_t mServer = -1, mManager = -1;
  std::string mName;
  std::unique_ptr<XRelay> mRelay;
  std::unique_ptr<DisplayVariable> mDisplay;
};

// Asks X to expose the whole window, which its client then draws again.
void ExposeAll(const std::string& window)
{
  Display* x = XOpenDisplay(nullptr);
  if (!x) return;
  XClearArea(x, std::stoul(window), 0, 0, 0, 0, True);
  XCloseDisplay(x);
}

class CliEditorTest : public CliTest {
protected:
  // The state a render saves with these settings: what the editor, opened
  // with the same ones, must save however it ends.
  std::string RenderedState(const std::string& sets)
  {
    WriteAudio(P("stereo.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 4800);
    const Result r = Run("render " + Quote(P("stereo.wav")) + " " + Quote(P("out.wav")) + " " + sets +
                         " --state-out " + Quote(P("render.chunk")));
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string chunk = ReadText(P("render.chunk"));
    unlink(P("stereo.wav").c_str());
    unlink(P("out.wav").c_str());
    unlink(P("render.chunk").c_str());
    return chunk;
  }
  // The editor's window, once it is shown.
  std::string WindowId() { return Output("xdotool search --sync --name '^Zarquel$' | head -n1"); }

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

// A kill, which no program can catch, leaves the state file as it was and
// nothing beside it: the new one has no name until the window closes.
TEST_F(CliEditorTest, AKillWhileTheWindowIsOpenLeavesNothing)
{
  WriteText(P("s.chunk"), "keep me");
  // A GNUstep session of its own: a kill may land while AppKit holds a lock
  // in the session's folder, which the other tests' editors would then wait
  // on, saying so on stderr. The servers it starts there are stopped here.
  const std::string session = P("gnustep-session");
  ASSERT_EQ(mkdir(session.c_str(), 0700), 0);
  const std::vector<std::string> before = Files();
  Limits limits;
  limits.env = {"TEMP=" + session};
  const pid_t pid = Start({"editor", "--set", "Drive=4", "--state-out", P("s.chunk")}, limits);
  ASSERT_TRUE(WaitForOpen(pid)) << ReadText(P(".stderr"));
  EXPECT_EQ(UnnamedFiles(mDir, pid).size(), 1u);
  for (const std::string& name : Files()) EXPECT_EQ(name.find(".zarquel."), std::string::npos) << name;
  kill(pid, SIGKILL);
  EXPECT_EQ(Finish(pid).code, -SIGKILL);
  StopGnustepServersOf(session);
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(ReadText(P("s.chunk")), "keep me");
}

// As render and snapshot do: the state first, the settings on top of it,
// whichever option comes first.
TEST_F(CliEditorTest, SettingsLandOnTopOfTheRestoredStateInEitherOrder)
{
  WriteAudio(P("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 4800);
  const std::string in = Quote(P("in.wav")), out = Quote(P("out.wav"));
  const std::string saved = P("saved.chunk"), edited = P("editor.chunk");
  const Result first =
      Run("render " + in + " " + out + " --set Drive=2 --set Tone=-3 --state-out " + Quote(saved));
  ASSERT_EQ(first.code, 0) << first.err;
  const Result rendered = Run("render " + in + " " + out + " --state-in " + Quote(saved) +
                              " --set Drive=4 --state-out " + Quote(P("render.chunk")));
  ASSERT_EQ(rendered.code, 0) << rendered.err;
  ASSERT_NE(ReadText(P("render.chunk")), ReadText(saved));

  const std::vector<std::string> orders[] = {
      {"editor", "--state-in", saved, "--set", "Drive=4", "--state-out", edited},
      {"editor", "--set", "Drive=4", "--state-in", saved, "--state-out", edited},
  };
  for (const std::vector<std::string>& order : orders) {
    SCOPED_TRACE(order[1] + " first");
    const pid_t pid = Start(order);
    ASSERT_TRUE(WaitForOpen(pid)) << ReadText(P(".stderr"));
    kill(pid, SIGTERM);
    const Result r = Finish(pid);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadText(edited), ReadText(P("render.chunk")));
  }
}

// What a user or a window manager does to the window: each ends the session
// as the close button does, the state saved and nothing else left.
TEST_F(CliEditorTest, EveryWayTheWindowClosesSavesTheState)
{
  const std::string expected = RenderedState("--set Drive=4 --set Tone=-3");
  const struct {
    const char* how;
    bool manager;
    std::function<std::string(const std::string& window)> command;
  } cases[] = {
      // The first click on a fresh window's close button, in GNUstep's own
      // title bar, at its right end.
      {"close button", false,
       [](const std::string& w) {
         return "eval $(xdotool getwindowgeometry --shell " + w + ") && xdotool mousemove --window " + w +
                " $((WIDTH - 13)) 10 click 1";
       }},
      {"window destroyed", false, [](const std::string& w) { return "xdotool windowclose " + w; }},
      {"manager's close request", true, [](const std::string&) { return std::string("wmctrl -c Zarquel"); }},
      {"Alt+F4", true,
       [](const std::string& w) { return "xdotool windowactivate --sync " + w + " key alt+F4"; }},
      {"window destroyed under a manager", true,
       [](const std::string& w) { return "xdotool windowclose " + w; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    OwnDisplay display(c.manager, P(".display"));
    ASSERT_TRUE(display.Ready());
    const pid_t pid =
        Start({"editor", "--set", "Drive=4", "--set", "Tone=-3", "--state-out", P("editor.chunk")});
    ASSERT_TRUE(WaitForOpen(pid)) << ReadText(P(".stderr"));
    const std::string window = WindowId();
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(std::system((c.command(window) + " >/dev/null 2>&1").c_str()), 0);
    // Ended by what was done, or killed, never interrupted (that saves too).
    if (!EndsWithin(pid, kRunDeadlineMs)) kill(pid, SIGKILL);
    const Result r = Finish(pid);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("State saved to"), std::string::npos) << r.out;
    EXPECT_EQ(ReadText(P("editor.chunk")), expected);
    EXPECT_EQ(Files(), (std::vector<std::string>{"editor.chunk", "in.wav"}));
    for (const std::string& name : Files())
      if (name != "in.wav") unlink(P(name).c_str());
  }
}

// The instance lives in the process, not in X: when the connection goes, what
// the user set is saved all the same, and the failure told in one line;
// whether the editor reads of the loss first or meets it in a write (where
// a SIGPIPE would end it unsaved).
TEST_F(CliEditorTest, ALostXConnectionSavesTheStateAndFailsInOneLine)
{
  const std::string expected = RenderedState("--set Drive=4 --set Tone=-3");
  const struct {
    const char* how;
    bool relayed;
    std::function<void(OwnDisplay& display, const std::string& window, pid_t pid)> lose;
  } cases[] = {
      {"server ends", false, [](OwnDisplay& display, const std::string&, pid_t) { display.End(); }},
      {"client killed through X", false,
       [](OwnDisplay&, const std::string& w, pid_t) { std::system(("xdotool windowkill " + w).c_str()); }},
      {"a write meets the lost connection", true,
       [](OwnDisplay& display, const std::string& w, pid_t pid) {
         ASSERT_GT(display.Relay()->CutWritesOf(pid), 0);
         // Exposed, the window is drawn again: writes, with nothing to read
         // of the loss first.
         for (int i = 0; i < 40 && !EndsWithin(pid, 250); ++i) ExposeAll(w);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    OwnDisplay display(false, P(".display"), c.relayed);
    ASSERT_TRUE(display.Ready());
    const pid_t pid =
        Start({"editor", "--set", "Drive=4", "--set", "Tone=-3", "--state-out", P("editor.chunk")});
    ASSERT_TRUE(WaitForOpen(pid)) << ReadText(P(".stderr"));
    c.lose(display, WindowId(), pid);
    if (!EndsWithin(pid, kRunDeadlineMs)) kill(pid, SIGKILL);
    const Result r = Finish(pid);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("X connection"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("state was saved to"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(ReadText(P("editor.chunk")), expected);
    EXPECT_EQ(Files(), (std::vector<std::string>{"editor.chunk", "in.wav"}));
    for (const std::string& name : Files())
      if (name != "in.wav") unlink(P(name).c_str());
  }
}

// A SIGPIPE from elsewhere: stdout a pipe that nobody reads, so the first
// line the editor writes meets a broken pipe. The window stays, closing it
// saves the state, and the lost output fails the command in one line after.
TEST_F(CliEditorTest, AStdoutNobodyReadsLosesNoState)
{
  const std::string expected = RenderedState("--set Drive=4");
  OwnDisplay display(false, P(".display"));
  ASSERT_TRUE(display.Ready());
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  close(out[0]);
  Limits limits;
  limits.out = out[1];
  const pid_t pid = Start({"editor", "--set", "Drive=4", "--state-out", P("editor.chunk")}, limits);
  close(out[1]);
  // No line to wait for: the window, or the end.
  bool shown = false;
  for (int i = 0; i < 600 && !shown && !EndsWithin(pid, 50); ++i)
    shown = !Output("xdotool search --name '^Zarquel$'").empty();
  kill(pid, SIGTERM);
  const Result r = Finish(pid);
  EXPECT_TRUE(shown);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err, "zarquel-host: error: cannot write to standard output: Broken pipe\n");
  EXPECT_EQ(ReadText(P("editor.chunk")), expected);
  EXPECT_EQ(Files(), (std::vector<std::string>{"editor.chunk", "in.wav"}));
}

// GNUstep keeps files of its own in its temporary folder; where it cannot
// write them it raises, and its panel for that would wait for a click. The
// command fails at once in one line instead, and leaves nothing. Output goes
// through pipes, which the file-size limit does not reach.
TEST_F(CliEditorTest, WithoutRoomForGNUstepsFilesItFailsInOneLineAndLeavesNothing)
{
  OwnDisplay display(false, P(".display"));
  ASSERT_TRUE(display.Ready());
  ASSERT_EQ(mkdir(P("gnustep-tmp").c_str(), 0700), 0);
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  const std::string tmp = P("gnustep-tmp"), state = P("s.chunk");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    // GNUstep keeps its session's files in the first of these that is set.
    for (const char* name : {"TEMP", "TMP", "TMPDIR"}) setenv(name, tmp.c_str(), 1);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &none);
    execl(ZQ_HOST_PATH, ZQ_HOST_PATH, "editor", "--state-out", state.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  // A panel waiting for a click would hold the command: given a generous
  // while, then ended.
  int status = 0;
  for (int i = 0; i < 600 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const bool ended =
      waitpid(pid, &status, WNOHANG) == 0 ? (kill(pid, SIGKILL), waitpid(pid, &status, 0), false) : true;
  auto drain = [](int fd) {
    std::string text;
    char buf[4096];
    while (true) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return text;
  };
  const std::string stdoutText = drain(out[0]), stderrText = drain(err[0]);
  ASSERT_TRUE(ended) << "still running: " << stderrText;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << ": " << stderrText;
  EXPECT_EQ(std::count(stderrText.begin(), stderrText.end(), '\n'), 1) << stderrText;
  EXPECT_EQ(stderrText.rfind("zarquel-host: error: ", 0), 0u) << stderrText;
  EXPECT_EQ(Files(), (std::vector<std::string>{"gnustep-tmp", "in.wav"}));
}

// Where GNUstep cannot make the user's library folder, AppKit starts a
// helper (make_services) that logs on the stderr it inherits. With stderr
// closed at start, that descriptor must not be the state file's.
TEST_F(CliEditorTest, WithStderrClosedAHelpersLogNeverLandsInTheState)
{
  const std::string expected = RenderedState("--set Drive=4");
  WriteText(P("GNUstep.conf"), "GNUSTEP_USER_DIR_LIBRARY=/dev/null/Library\n");
  setenv("GNUSTEP_CONFIG_FILE", P("GNUstep.conf").c_str(), 1);
  Limits limits;
  limits.closed = {2};
  const pid_t pid = Start({"editor", "--set", "Drive=4", "--state-out", P("editor.chunk")}, limits);
  unsetenv("GNUSTEP_CONFIG_FILE");
  ASSERT_TRUE(WaitForOpen(pid));
  kill(pid, SIGTERM);
  const Result r = Finish(pid);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("State saved to"), std::string::npos) << r.out;
  EXPECT_EQ(ReadText(P("editor.chunk")), expected);
  EXPECT_EQ(Files(), (std::vector<std::string>{"GNUstep.conf", "editor.chunk", "in.wav"}));
}

TEST_F(CliEditorTest, ABadStateFileFailsBeforeAnyWindowOpens)
{
  WriteText(P("bad.chunk"), "not a chunk");
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
  const struct {
    const char* file;
    const char* says;
  } cases[] = {
      {"bad.chunk", "not a valid state chunk"}, {"fifo", "not a regular file"},  // and not waited on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Result r = RunWithin({"editor", "--state-in", P(c.file)}, kRunDeadlineMs);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(CliEditorTest, AModuleWithoutItsImagesStillOpensTheEditorAndSaysSoOnce)
{
  const std::string product = fs::path(ZQ_MODULE_PATH).parent_path().string();
  fs::create_directories(P("loose"));
  fs::copy_file(ZQ_MODULE_PATH, P("loose/Zarquel.so"));
  // A FIFO in a file's place is a damaged file, never waited on.
  for (const char* file : {"Resources/bg.png", "Resources/Info-gnustep.plist"}) {
    const std::string bundle =
        P(std::string("fifo ") + fs::path(file).filename().string() + "/Zarquel.bundle");
    fs::create_directories(fs::path(bundle).parent_path());
    fs::copy(product, bundle, fs::copy_options::recursive);
    ASSERT_EQ(unlink((bundle + "/" + file).c_str()), 0);
    ASSERT_EQ(mkfifo((bundle + "/" + file).c_str(), 0644), 0);
  }
  const struct {
    std::string module;
    std::string says;
  } cases[] = {
      {P("loose/Zarquel.so"), "no bundle with the identifier"},
      {P("fifo bg.png/Zarquel.bundle/Zarquel.so"), "bg.png: not a regular file"},
      {P("fifo Info-gnustep.plist/Zarquel.bundle/Zarquel.so"), "Info-gnustep.plist is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    const pid_t pid = Start({"editor", "--module", c.module});
    const bool opened = WaitForOpen(pid);
    kill(pid, opened ? SIGINT : SIGKILL);
    const Result r = Finish(pid);
    ASSERT_TRUE(opened) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("Zarquel: editor image resources/img/bg.png not loaded: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// A plug-in's editor has one size: the size hints say so (minimum equal to
// maximum, both the window's size), and a manager that follows them refuses
// a resize, whether a client asks it or the manager is asked to do it. A
// move asked after the resize shows when the manager has ruled on it (it
// takes requests in turn, and sizes the window after moving its frame).
TEST_F(CliEditorTest, TheWindowKeepsTheEditorsSize)
{
  const struct {
    const char* how;
    std::function<std::string(const std::string& window)> command;
  } cases[] = {
      {"a client's request", [](const std::string& w) { return "xdotool windowsize " + w + " 900 700"; }},
      {"the manager's own resize",
       [](const std::string&) { return std::string("wmctrl -r Zarquel -e 0,-1,-1,900,700"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    OwnDisplay display(true, P(".display"));
    ASSERT_TRUE(display.Ready());
    const pid_t pid = Start({"editor"});
    ASSERT_TRUE(WaitForOpen(pid)) << ReadText(P(".stderr"));
    const std::string id = WindowId();
    ASSERT_FALSE(id.empty());
    const Window window = std::stoul(id);
    std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(x, nullptr);
    // The window's size, and where it is on the screen.
    const auto geometry = [&](int& width, int& height, int& left, int& top) {
      XWindowAttributes a{};
      Window child = 0;
      XGetWindowAttributes(x.get(), window, &a);
      XTranslateCoordinates(x.get(), window, DefaultRootWindow(x.get()), 0, 0, &left, &top, &child);
      width = a.width;
      height = a.height;
    };
    int width = 0, height = 0, left = 0, top = 0;
    geometry(width, height, left, top);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(x.get(), window, &hints, &supplied), 0);
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(hints.min_width, width);
    EXPECT_EQ(hints.min_height, height);
    EXPECT_EQ(hints.max_width, width);
    EXPECT_EQ(hints.max_height, height);
    // The editor inside, below the window's own title bar.
    EXPECT_GE(width, GUI_WIDTH);
    EXPECT_GE(height, GUI_HEIGHT);

    EXPECT_EQ(std::system((c.command(id) + " >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(std::system(("xdotool windowmove " + id + " 40 50").c_str()), 0);
    for (int i = 0; i < 400 && (left != 40 || top != 50); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      geometry(width, height, left, top);
    }
    ASSERT_EQ(left, 40) << "the window was not moved";
    ASSERT_EQ(top, 50) << "the window was not moved";
    EXPECT_EQ(width, hints.min_width);
    EXPECT_EQ(height, hints.min_height);

    kill(pid, SIGTERM);
    const Result r = Finish(pid);
    EXPECT_EQ(r.code, 0) << r.err;
  }
}

}  // namespace
