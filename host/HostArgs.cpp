#include "HostArgs.h"

#include "HostError.h"
#include "HostModule.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace {

constexpr const char* kExampleName = "zarquel-riff.wav";

bool FileExists(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

constexpr unsigned Bit(CommandLine::ECommand c) { return 1u << c; }
constexpr unsigned kForInfo = Bit(CommandLine::kInfo), kForRender = Bit(CommandLine::kRender),
                   kForSnapshot = Bit(CommandLine::kSnapshot), kForEditor = Bit(CommandLine::kEditor),
                   kForAll = Bit(CommandLine::kHelp);  // only in the usage of every command

// The usage in pieces, each marked with the commands whose usage shows it:
// the usage of every command shows them all, a command's --help its own.
struct UsagePiece {
  unsigned commands;
  const char* text;
};

const UsagePiece kSynopses[] = {
    {kForInfo, "zarquel-host info [--module PATH]\n"},
    {kForRender,
     "zarquel-host render [IN [OUT]] [--set Name=value]... [--bypass] [--quantum N|none]\n"
     "                           [--state-in FILE] [--state-out FILE] [--module PATH] [--quiet]\n"},
    {kForSnapshot, "zarquel-host snapshot OUT.png [--set Name=value]... [--state-in FILE] [--module PATH]\n"},
    {kForEditor,
     "zarquel-host editor [--set Name=value]... [--state-in FILE] [--state-out FILE] [--module PATH]\n"},
    {kForAll, "zarquel-host [COMMAND] --help   (or -h: a command's usage alone)\n"},
};

const UsagePiece kNotes[] = {
    {kForRender,
     "  IN   any file libsndfile reads (WAV, AIFF, FLAC, ...), 1 or 2 channels, 8000 to 768000 Hz;\n"
     "       without IN the project's example riff is rendered\n"},
    {kForRender,
     "  OUT  at IN's rate, in the container its extension names (.wav, .aiff, .flac, .caf, ...;\n"
     "       IN's for any other) and in IN's encoding where that container keeps it exact,\n"
     "       else the nearest that does (default: <IN name>-zarquel.<ext> here)\n"},
    {kForRender | kForSnapshot | kForEditor,
     "  --set       a parameter in its plain units, through its host control (as automation)\n"},
    {kForRender, "  --bypass    the master bypass on\n"},
    {kForRender,
     "  --quantum   the host's maximum block in frames (default 1024); none: the host names\n"
     "              none, and the plug-in falls back to blocks of 32\n"},
    {kForRender | kForSnapshot | kForEditor,
     "  --state-in  a saved state chunk, restored before the --set values\n"},
    {kForRender | kForEditor, "  --state-out the instance's state chunk at the end, as a session keeps it\n"},
    {kForInfo | kForRender | kForSnapshot | kForEditor,
     "  --module    the plug-in module (default: Zarquel.bundle/Zarquel.so beside zarquel-host)\n"},
    {kForRender, "  --quiet     no progress bar and no report\n"},
    {kForInfo,
     "info lists the plug-in's identity, its effect types, its editor's size and\n"
     "every host control with its range and default.\n"},
    {kForRender,
     "render prints the output's peak level and the host's own output meter at the end\n"
     "of the render (the plug-in meter's attack and release over each block's output\n"
     "peak; the plug-in's meter itself shows only in its editor). It replaces OUT only\n"
     "once OUT is written whole, and OUT is never IN, the --state-in file or the\n"
     "--state-out file.\n"},
    {kForSnapshot,
     "snapshot opens the plug-in's editor in a host window, as a host does, and\n"
     "writes the editor's area of the window to OUT.png once it has drawn; as with\n"
     "render, OUT.png is replaced only once it is written whole, and is never the\n"
     "--state-in file.\n"},
    {kForEditor,
     "editor opens the plug-in's editor in a window on the X display (DISPLAY), knobs\n"
     "live; closing the window (or an interrupt) ends it, saving --state-out.\n"},
};

}  // namespace

std::string Usage(CommandLine::ECommand command)
{
  const unsigned shown = command == CommandLine::kHelp ? ~0u : Bit(command);
  std::string text;
  for (const UsagePiece& p : kSynopses)
    if (p.commands & shown) text += (text.empty() ? "usage: " : "       ") + std::string(p.text);
  for (const UsagePiece& p : kNotes)
    if (p.commands & shown) text += p.text;
  return text;
}

int32_t ParseQuantum(const std::string& text)
{
  if (text == "none") return 0;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || errno != 0 || n < 1 || n > kMaxQuantum)
    Fail("--quantum wants a whole number of frames from 1 to " + std::to_string(kMaxQuantum) +
             ", or none, not '" + text + "'",
         kExitUsage);
  return static_cast<int32_t>(n);
}

std::string DefaultOutPath(const std::string& in)
{
  const size_t slash = in.rfind('/');
  std::string base = slash == std::string::npos ? in : in.substr(slash + 1);
  std::string ext;
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    ext = base.substr(dot);
    base = base.substr(0, dot);
  }
  return base + "-zarquel" + (ext.empty() ? ".wav" : ext);
}

std::string DefaultModulePath() { return HostModule::ExecutableDir() + "/Zarquel.bundle/Zarquel.so"; }

std::string ExampleAudioPath()
{
  const std::string besideExe = HostModule::ExecutableDir() + "/examples/" + kExampleName;
  if (FileExists(besideExe)) return besideExe;
#ifdef ZQ_EXAMPLES_DIR
  const std::string inSource = std::string(ZQ_EXAMPLES_DIR) + "/" + kExampleName;
  if (FileExists(inSource)) return inSource;
#endif
  return besideExe;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
  CommandLine cl;
  if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    cl.mHelpAsked = !args.empty();
    return cl;
  }
  const std::string& command = args[0];
  if (command != "info" && command != "render" && command != "snapshot" && command != "editor")
    Fail("unknown command '" + command + "'; use info, render, snapshot or editor", kExitUsage);
  cl.mCommand = command == "info"       ? CommandLine::kInfo
                : command == "snapshot" ? CommandLine::kSnapshot
                : command == "editor"   ? CommandLine::kEditor
                                        : CommandLine::kRender;
  const bool render = cl.mCommand == CommandLine::kRender;
  const bool snapshot = cl.mCommand == CommandLine::kSnapshot;
  const bool editor = cl.mCommand == CommandLine::kEditor;

  RenderArgs& a = cl.mArgs;
  std::vector<std::string> positional;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& s = args[i];
    auto value = [&](const char* option) -> std::string {
      if (i + 1 >= args.size()) Fail(std::string(option) + " needs a value", kExitUsage);
      return args[++i];
    };
    if (s == "--help" || s == "-h") {
      cl.mHelpTopic = cl.mCommand;
      cl.mCommand = CommandLine::kHelp;
      cl.mHelpAsked = true;
      return cl;
    }
    if (s == "--module") a.module = value("--module");
    else if ((render || snapshot || editor) && s == "--set") a.sets.push_back(value("--set"));
    else if (render && s == "--bypass") a.bypass = true;
    else if (render && s == "--quiet") a.quiet = true;
    else if (render && s == "--quantum") a.quantum = ParseQuantum(value("--quantum"));
    else if ((render || snapshot || editor) && s == "--state-in") a.stateIn = value("--state-in");
    else if ((render || editor) && s == "--state-out") a.stateOut = value("--state-out");
    else if (s.size() > 1 && s[0] == '-') Fail("unknown option '" + s + "' for " + command, kExitUsage);
    else positional.push_back(s);
  }
  if (a.module.empty()) a.module = DefaultModulePath();
  if (snapshot) {
    if (positional.size() != 1) Fail("snapshot takes one OUT.png", kExitUsage);
    a.out = positional[0];
    return cl;
  }
  if (!render) {
    if (!positional.empty()) Fail(command + " takes no file arguments", kExitUsage);
    return cl;
  }
  if (positional.size() > 2) Fail("render takes at most IN and OUT", kExitUsage);
  a.in = positional.size() > 0 ? positional[0] : ExampleAudioPath();
  a.out = positional.size() > 1 ? positional[1] : DefaultOutPath(a.in);
  return cl;
}
