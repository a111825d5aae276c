#include "Editor.h"

#include "ElfCheck.h"
#include "HostError.h"
#include "PlugInstance.h"
#include "SafeOutput.h"
#include "editor/EditorWindow.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t gCloseAsked = 0;
constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[3];
// The window's loop sleeps until a byte arrives here: a token posted, or an
// interrupt. Written from any thread and from the signal handler.
int gWake[2] = {-1, -1};

void WakeTheWindow(void* = nullptr)
{
  if (gWake[1] < 0) return;
  const int saved = errno;
  const char byte = 0;
  // A full pipe has a wake-up waiting already.
  const ssize_t written = write(gWake[1], &byte, 1);
  (void)written;
  errno = saved;
}

// The first interrupt closes the window as the user would, so the state is
// saved; a second one does what it does elsewhere in the host.
void AskClose(int sig)
{
  if (!gCloseAsked) {
    gCloseAsked = 1;
    WakeTheWindow();
    return;
  }
  for (int i = 0; i < 3; ++i)
    if (kSignals[i] == sig) sigaction(sig, &gPrevious[i], nullptr);
  raise(sig);
}

// A write to a lost X connection raises SIGPIPE before Xlib can report the
// loss, and one to a closed stdout before the window closes: either would end
// the command with the state unsaved. Ignored, each write fails with EPIPE
// instead, and the lost connection, or the lost output, fails in one line
// after the state is saved. For the rest of the command, which ends after
// the window: the last flush of stdout meets a closed one too.
void BrokenPipesFailWrites()
{
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGPIPE, &sa, nullptr);
}

void InterruptsCloseTheWindow()
{
  struct sigaction sa {};
  sa.sa_handler = AskClose;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, &gPrevious[i]);
}

struct Session {
  HostModule& module;
  Instance& inst;
  std::unique_ptr<TempFile>& state;
  const std::string& statePath;
};

// Ends the process from inside the window's event loop, where a failure
// cannot be thrown up to main: stdout as far as it got, one line on stderr.
[[noreturn]] void End(const std::string& line)
{
  std::fflush(stdout);
  PrintError(line);
  std::fflush(stderr);
  _exit(kExitFailure);
}

// The instance lives here, not in X: what the user set is still whole.
[[noreturn]] void Lost(void* context, const char* reason)
{
  Session& s = *static_cast<Session*>(context);
  std::string line = reason;
  if (s.state) {
    try {
      s.module.DeliverTokens(s.inst.Get());
      const std::vector<unsigned char> chunk = s.inst.SaveState();
      s.state->Write(chunk.data(), chunk.size());
      s.state->Commit();
      line += "; the state was saved to " + s.statePath;
    } catch (const Failure& f) {
      s.state.reset();
      line += "; the state was not saved: " + f.mMessage;
    }
  }
  End(line);
}

[[noreturn]] void Failed(void* context, const char* reason)
{
  Session& s = *static_cast<Session*>(context);
  s.state.reset();
  End(reason);
}

int32_t Open(void* context, void* parentView)
{
  Session& s = *static_cast<Session*>(context);
  return s.inst.R()->SetCocoaView(s.inst.Get(), parentView);
}

void Close(void* context)
{
  Session& s = *static_cast<Session*>(context);
  s.inst.R()->SetCocoaView(s.inst.Get(), nullptr);
}

void Idle(void* context)
{
  Session& s = *static_cast<Session*>(context);
  s.module.DeliverTokens(s.inst.Get());
  s.inst.R()->DoIdle(s.inst.Get());
}

void Shown(void* context)
{
  Session& s = *static_cast<Session*>(context);
  std::printf("Editor open: close its window (or interrupt) to %sfinish\n",
              s.state ? "save the state and " : "");
  std::fflush(stdout);
}

std::string PlugInName(const HostModule& module)
{
  ZqPlugInInfo info;
  if (module.R()->GetPlugInInfo(&info) != ZqNoErr) return "Plug-in";
  return FirstName(info.plugInNames);
}

}  // namespace

EditorWindowModule::EditorWindowModule()
{
  const std::string path = HostModule::ExecutableDir() + "/" + ZQ_EDITOR_WINDOW_MODULE;
  const std::string fault = LoadableFileFault(path);
  if (!fault.empty()) Fail("cannot load the editor's window module " + path + ": " + fault);
  mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle) Fail(std::string("cannot load the editor's window module: ") + dlerror());
  auto check = reinterpret_cast<ZqCheckEditorDisplayProc>(dlsym(mHandle, "ZqCheckEditorDisplay"));
  mRun = dlsym(mHandle, "ZqRunEditorWindow");
  if (!check || !mRun) Fail("the editor's window module " + path + " lacks its entry points");
  char error[256] = "";
  if (check(error, sizeof error) != 0) Fail(error);
}

// Never unloaded: AppKit keeps its classes and threads for the process.
EditorWindowModule::~EditorWindowModule() = default;

int RunEditor(HostModule& module, const EditorWindowModule& windowModule, const CommandOptions& a)
{
  Instance inst(module, EffectTypeFor(module, 2), 44100);
  inst.StartSession(a);
  int16_t width = 0, height = 0;
  inst.EditorSize(&width, &height);
  // The state file's place is claimed before the window opens, so a bad path
  // costs no editing.
  std::unique_ptr<TempFile> state;
  if (!a.stateOut.empty()) state = std::make_unique<TempFile>(a.stateOut);

  Session session{module, inst, state, a.stateOut};
  const std::string title = PlugInName(module);
  if (pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) Fail("cannot make the editor's wake-up pipe");
  module.SetTokenPosted(WakeTheWindow, nullptr);
  const ZqEditorWindow window{title.c_str(), width, height,       &session, Open, Close,
                              Idle,          Shown, &gCloseAsked, gWake[0], Lost, Failed};
  BrokenPipesFailWrites();
  InterruptsCloseTheWindow();
  char error[256] = "";
  if (reinterpret_cast<ZqRunEditorWindowProc>(windowModule.RunProc())(&window, error, sizeof error) != 0)
    Fail(error);
  module.SetTokenPosted(nullptr, nullptr);

  module.DeliverTokens(inst.Get());
  if (state) {
    const std::vector<unsigned char> chunk = inst.SaveState();
    state->Write(chunk.data(), chunk.size());
    state->Commit();
    std::printf("State saved to %s (%zu bytes)\n", Printable(a.stateOut).c_str(), chunk.size());
  }
  return 0;
}
