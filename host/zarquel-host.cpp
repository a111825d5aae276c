// zarquel-host: a stand-in host for the Zarquel plug-in. It opens the plug-in
// module at run time and drives it only as a host would, through the library's
// routine table: lists the plug-in and its controls, renders audio files
// through an instance with automation, bypass and session state, and shows
// the plug-in's editor (a snapshot of it, or live in a window).
//
// Every bad input ends in one line on stderr and a non-zero exit, before any
// output exists; output is written unnamed in OUT's folder and takes OUT's
// name only when everything succeeded. What goes to stdout must arrive:
// a failed write there fails the command too.
#include "Editor.h"
#include "HostArgs.h"
#include "HostError.h"
#include "HostModule.h"
#include "Info.h"
#include "Render.h"
#include "SafeOutput.h"
#include "Snapshot.h"
#include "StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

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
    LoadModule(module, cl.mOptions.module, 0);
    return RunInfo(module);
  }
  if (cl.mCommand == CommandLine::kSnapshot) {
    LoadModule(module, cl.mOptions.module, 0);
    return RunSnapshot(module, cl.mOptions);
  }
  if (cl.mCommand == CommandLine::kEditor) {
    const EditorWindowModule window;
    LoadModule(module, cl.mOptions.module, 0, true);
    return RunEditor(module, window, cl.mOptions);
  }
  LoadModule(module, cl.mOptions.module, cl.mOptions.quantum);
  return RunRender(module, cl.mOptions);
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
    PrintError(f.mMessage);
    return f.mCode;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return kExitFailure;
  }
}
