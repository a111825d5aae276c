// zarquel-host: a stand-in host for the Zarquel plug-in. It opens the plug-in
// module at run time and drives it only as a host would, through the library's
// routine table: lists the plug-in and its controls, renders audio files
// through an instance with automation, bypass and session state, and shows
// the plug-in's editor (a snapshot of it, or live in a window).
//
// Every bad input ends in one line on stderr and a non-zero exit, before any
// output exists; output is written to a temporary file beside OUT and renamed
// over it only when everything succeeded. What goes to stdout must arrive:
// a failed write there fails the command too.
#include "Editor.h"
#include "HostArgs.h"
#include "HostError.h"
#include "HostModule.h"
#include "PlugInstance.h"
#include "Render.h"
#include "SafeOutput.h"
#include "Snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The most descriptors a command holds at once, the standard three aside:
// the editor's X connection, GNUstep's and AppKit's files and helpers, or a
// render's input, its relay and its two outputs.
constexpr int kDescriptorsNeeded = 16;

// A standard descriptor closed at start would be the first file the host
// opens, and a warning or a helper's log line would land in an output. Each
// is opened on /dev/null, the wrong way round (stdin for writing, stdout and
// stderr for reading), so that a write to a closed stdout still fails.
bool OpenStandardDescriptors()
{
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor: the ones below are open.
    const int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (opened != fd) return false;
  }
  return true;
}

// Too low a limit on open files would fail somewhere inside a library, in
// words of its own (the plug-in refusing an instance): it is named first.
void CheckFreeDescriptors()
{
  int held[kDescriptorsNeeded];
  int n = 0, error = 0;
  for (; n < kDescriptorsNeeded; ++n) {
    held[n] = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (held[n] < 0) {
      error = errno;
      break;
    }
  }
  for (int i = 0; i < n; ++i) close(held[i]);
  if (error)
    Fail("fewer file descriptors free than the " + std::to_string(kDescriptorsNeeded) +
         " the host needs: " + std::strerror(error));
}

// stdout is buffered: what could not be written shows only here.
void CheckStandardOutput()
{
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
  Fail(std::string("cannot write to standard output: ") + std::strerror(errno ? errno : EIO));
}

int RunInfo(HostModule& module)
{
  const ZqHostLibRoutines* r = module.R();
  ZqPlugInInfo info;
  if (r->GetPlugInInfo(&info) != 0) Fail("the plug-in module gave no identity");
  std::printf("Plug-in:      %s (version %d)\n", FirstName(info.plugInNames).c_str(), info.version);
  std::printf("Manufacturer: %s, ID '%s'\n", FirstName(info.manufacturerNames).c_str(),
              FourCCText(info.manufacturerID).c_str());
  std::printf("Effect types: %d\n", info.numEffectTypes);
  for (int32_t t = 0; t < info.numEffectTypes; ++t) {
    ZqEffectTypeInfo ti;
    if (r->GetEffectTypeInfo(t, &ti) != 0) continue;
    std::printf("  '%s' plug-in '%s': %d in, %d out (stems %d/%d, side chain %d), category %d\n",
                FourCCText(ti.typeID).c_str(), FourCCText(ti.plugInID).c_str(), ti.numInputs, ti.numOutputs,
                ti.inputStem, ti.outputStem, ti.sideChainStem, ti.category);
  }
  if (info.numEffectTypes == 0) return 0;
  Instance inst(module, 0, 44100);
  int16_t top = 0, left = 0, bottom = 0, right = 0;
  if (r->GetViewRect(inst.Get(), &top, &left, &bottom, &right) == 0 && right > 0)
    std::printf("Editor:       %d x %d\n", right - left, bottom - top);
  std::printf("Host controls:\n");
  for (const Control& c : inst.Controls()) {
    const ZqControlInfo& i = c.info;
    const char* kind = i.kind == ZqControlLinear  ? "linear"
                       : i.kind == ZqControlOnOff ? "on/off"
                       : i.kind == ZqControlList  ? "list"
                                                  : "discrete";
    std::printf("  %d '%s' %-14s %-8s range %s .. %s, default %s%s\n", c.index, FourCCText(i.id).c_str(),
                FirstName(i.names).c_str(), kind, FormatNumber(i.min).c_str(), FormatNumber(i.max).c_str(),
                inst.ValueText(c.index, i.defaultValue).c_str(), i.automatable ? ", automatable" : "");
  }
  return 0;
}

void LoadModule(HostModule& module, const std::string& path, int32_t quantum, bool tokenService = false)
{
  HostModule::Options o;
  o.quantum = quantum;
  o.tokenService = tokenService;
  std::string error;
  if (!module.Load(path, o, &error)) Fail(error);
}

int Main(int argc, char** argv)
{
  const CommandLine cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (cl.mCommand == CommandLine::kHelp) {
    std::fputs(Usage(cl.mHelpTopic).c_str(), cl.mHelpAsked ? stdout : stderr);
    return cl.mHelpAsked ? 0 : kExitUsage;
  }
  CheckFreeDescriptors();
  HostModule module;
  if (cl.mCommand == CommandLine::kInfo) {
    LoadModule(module, cl.mArgs.module, 0);
    return RunInfo(module);
  }
  if (cl.mCommand == CommandLine::kSnapshot) {
    LoadModule(module, cl.mArgs.module, 0);
    return RunSnapshot(module, cl.mArgs);
  }
  if (cl.mCommand == CommandLine::kEditor) {
    const EditorWindowModule window;
    LoadModule(module, cl.mArgs.module, 0, true);
    return RunEditor(module, window, cl.mArgs);
  }
  LoadModule(module, cl.mArgs.module, cl.mArgs.quantum);
  return RunRender(module, cl.mArgs);
}

}  // namespace

int main(int argc, char** argv)
{
  if (!OpenStandardDescriptors()) {
    std::fprintf(stderr, "zarquel-host: error: cannot open /dev/null for a closed standard stream: %s\n",
                 std::strerror(errno));
    return kExitFailure;
  }
  CatchInterrupts();
  try {
    const int code = Main(argc, argv);
    CheckStandardOutput();
    return code;
  } catch (const Failure& f) {
    std::fprintf(stderr, "zarquel-host: error: %s\n", f.mMessage.c_str());
    return f.mCode;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zarquel-host: error: %s\n", e.what());
    return kExitFailure;
  }
}
