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

// What the host knows of this plug-in's controls that their host controls
// cannot tell: the unit of each range and what the values do, as measured
// through the effect (its filters' responses, its stages' gains). Found by
// the control's name; a control of another build without one shows as it is.
struct ControlNote {
  const char* name;
  const char* prefix;  // of each end of the range
  const char* suffix;
  const char* what;  // lines, each printed under the control's own
};

const ControlNote kControlNotes[] = {
    {"Highpass", "", " Hz",
     "12 dB an octave below it; the gain is 0 dB at the value (not -3 dB), with a 1.25 dB\n"
     "bump above it (at 1.4 times); -3 dB lies at 0.79 times the value"},
    {"Lowpass", "", " Hz",
     "12 dB an octave above it; the gain is 0 dB at the value (not -3 dB), with a 1.25 dB\n"
     "bump below it (at 0.7 times); -3 dB lies at up to 1.27 times the value (nearer it\n"
     "close to half the sample rate)"},
    {"Tone", "", " dB",
     "above 0: a treble shelf of +Tone dB (half of it at 1200 Hz, all of it from 5 kHz up)\n"
     "below 0: a bass shelf of +4 x |Tone| dB (half of it at 85 Hz); it cuts no treble"},
    {"Drive", "x", "",
     "saturation: quiet input comes out Drive times as loud as at x1, but the ceiling falls\n"
     "as 1 / Drive, so loud input comes out quieter (at x7, 10 to 17 dB below x1); Output\n"
     "makes up 6 dB at most"},
    {"Output", "x", "", "output gain factor: x1 leaves the level, x2 is +6 dB, x0 is silence"},
};

const ControlNote* NoteFor(const std::string& name)
{
  for (const ControlNote& n : kControlNotes)
    if (name == n.name) return &n;
  return nullptr;
}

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
  int16_t width = 0, height = 0;
  if (inst.FindEditorSize(&width, &height)) std::printf("Editor:       %d x %d\n", width, height);
  std::printf("Host controls:\n");
  for (const Control& c : inst.Controls()) {
    const ZqControlInfo& i = c.info;
    const char* kind = i.kind == ZqControlLinear  ? "linear"
                       : i.kind == ZqControlOnOff ? "on/off"
                       : i.kind == ZqControlList  ? "list"
                                                  : "discrete";
    const std::string name = FirstName(i.names);
    const ControlNote* note = NoteFor(name);
    const std::string prefix = note ? note->prefix : "", suffix = note ? note->suffix : "";
    std::printf("  %d '%s' %-14s %-8s range %s .. %s, default %s%s\n", c.index, FourCCText(i.id).c_str(),
                name.c_str(), kind, (prefix + FormatNumber(i.min)).c_str(),
                (prefix + FormatNumber(i.max) + suffix).c_str(),
                inst.ValueText(c.index, i.defaultValue).c_str(), i.automatable ? ", automatable" : "");
    if (!note) continue;
    for (const char* line = note->what; *line;) {
      const char* end = std::strchr(line, '\n');
      const int length = end ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
      std::printf("%11s%.*s\n", "", length, line);
      line += length + (end ? 1 : 0);
    }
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
