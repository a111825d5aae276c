/*
 * Turns the host's argument list into a CommandLine and builds the usage text. ParseCommandLine
 * picks the command from the first argument and walks the rest once. It takes each option the
 * command accepts, with its value, and gathers every other argument as a positional file. It then
 * fills the defaults (module path, example input, output name) and checks how many files the
 * command takes. Every rejection goes through Fail with kExitUsage, so a parse either returns a
 * complete CommandLine or throws. Usage assembles its text from tables of pieces, each tagged with
 * the commands it belongs to.
 */
#include "HostArgs.h"

#include "AudioFiles.h"
#include "HostError.h"
#include "HostModule.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sys/stat.h>

namespace {

// The example riff ExampleAudioPath looks for, first beside the executable and then in the source
// tree's examples folder.
constexpr const char* kExampleName = "zarquel-riff.wav";

// True when stat succeeds on the path, whatever kind of file it names; a path stat cannot reach
// counts as absent.
bool FileExists(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// One bit per command, from its enum value: kHelp is bit 0, kInfo bit 1, up to kEditor at bit 4.
// kForAll borrows kHelp's bit, which Usage sets only when every command's usage is shown.
constexpr unsigned Bit(CommandLine::ECommand c) { return 1u << c; }
constexpr unsigned kForInfo = Bit(CommandLine::kInfo), kForRender = Bit(CommandLine::kRender),
                   kForSnapshot = Bit(CommandLine::kSnapshot), kForEditor = Bit(CommandLine::kEditor),
                   kForAll = Bit(CommandLine::kHelp);  // only in the usage of every command

// The usage in pieces, each marked with the commands whose usage shows it:
// the usage of every command shows them all, a command's --help its own.
struct UsagePiece {
  // The Bit masks of the commands whose usage includes this text, ORed together when several share
  // it.
  unsigned commands;
  const char* text;
};

// Synopses print before all notes and in this order; the first one shown gets "usage: " and the
// rest are indented to line up under it.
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

// Notes print after every synopsis, in this order; a note tagged with several commands appears
// once in each of their usages.
const UsagePiece kNotes[] = {
    {kForRender,
     "  IN   any file libsndfile reads (WAV, AIFF, FLAC, ...), 1 or 2 channels, 8000 to 768000 Hz;\n"
     "       - reads standard input (a pipe or a redirected file); without IN the project's\n"
     "       example riff is rendered\n"},
    {kForRender,
     "  OUT  a file at IN's rate, in the container its extension names (.wav, .aiff, .flac,\n"
     "       .caf, ...; IN's for any other) and in IN's encoding where that container keeps it\n"
     "       exact, else the nearest that does (default: <IN name>-zarquel.<ext> here, .wav\n"
     "       where the host does not write IN's container, as for MPEG and Ogg; none when IN\n"
     "       is - or not a regular file, such as a pipe)\n"},
    {kForRender | kForSnapshot | kForEditor,
     "  --set       a parameter in its plain units, through its host control (as automation):\n"
     "              Name=value in one argument, as Drive=4; info lists them with their units.\n"
     "              The value is a plain decimal number without its unit: a sign, digits and\n"
     "              a point if wanted (4, -3, 0.5, .5 and 4. all count; 0x4, 1e1 and x4 do not)\n"},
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
    {kForRender | kForSnapshot, "  --          ends the options: a file name after it may start with -\n"},
    {kForInfo,
     "info lists the plug-in's identity, its effect types, its editor's size and\n"
     "every host control with its range, its unit and default, and what it does.\n"},
    {kForRender,
     "render prints the output's peak level and the host's own output meter at the end\n"
     "of the render (the plug-in meter's attack and release over each block's output\n"
     "peak; the plug-in's meter itself shows only in its editor). It replaces OUT and\n"
     "the --state-out file together, only once both are written whole, and OUT is\n"
     "never IN, the --state-in file or the --state-out file.\n"},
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
  // kHelp selects every bit, so each piece shows, the kForAll line included. Any other command
  // selects only its own bit: render's usage prints the kForRender pieces and leaves out the
  // kForAll line.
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
  // "none" maps to 0, which the host reads as naming no quantum; anything else must be a number
  // from 1 to kMaxQuantum.
  if (text == "none") return 0;
  char* end = nullptr;
  // errno is cleared so that an ERANGE from strtol is not confused with a value left by an earlier
  // call.
  errno = 0;
  const long n = std::strtol(text.c_str(), &end, 10);
  // The empty test is needed because strtol on "" leaves end at the terminator, so the *end check
  // alone would pass it. Examples: "512" gives 512, "512k" stops at 'k' and fails, and "9000" is
  // above kMaxQuantum and fails.
  if (text.empty() || *end != 0 || errno != 0 || n < 1 || n > kMaxQuantum)
    Fail("--quantum wants a whole number of frames from 1 to " + std::to_string(kMaxQuantum) +
             ", or none, not '" + text + "'",
         kExitUsage);
  return static_cast<int32_t>(n);
}

bool ParsePlainNumber(const std::string& text, double* value)
{
  // This first pass only checks the shape: an optional leading sign, then digits with at most one
  // point. wholePart records a nonzero digit before the point, so an out-of-range result can later
  // be sorted into too large or too small.
  const bool sign = !text.empty() && (text[0] == '+' || text[0] == '-');
  bool digits = false, point = false, wholePart = false;
  for (size_t i = sign ? 1 : 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      wholePart = wholePart || (c != '0' && !point);
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // A sign or a point alone ("-", ".", "+.") has no digits and is refused.
  if (!digits) return false;
  // from_chars takes a minus sign but no plus.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  double x = 0;
  // The fixed format refuses an exponent, and the end == last test below requires the whole text
  // to be consumed.
  const auto [end, error] = std::from_chars(first, last, x, std::chars_format::fixed);
  // Out of range means overflow or underflow. With a nonzero whole digit the value overflowed and
  // becomes the largest double with the text's sign. Otherwise, as with "0." followed by hundreds
  // of zeros and a 1, it underflowed and becomes 0 with that sign.
  if (error == std::errc::result_out_of_range)
    x = std::copysign(wholePart ? std::numeric_limits<double>::max() : 0.0, text[0] == '-' ? -1.0 : 1.0);
  else if (error != std::errc() || end != last) return false;
  *value = x;
  return true;
}

std::string DefaultOutPath(const std::string& in, bool wav)
{
  // Only the last path component is used, so the default OUT lands in the working folder, not
  // beside IN.
  const size_t slash = in.rfind('/');
  std::string base = slash == std::string::npos ? in : in.substr(slash + 1);
  std::string ext;
  const size_t dot = base.rfind('.');
  // dot > 0 keeps a leading dot as part of the name: ".take" has no extension and becomes
  // ".take-zarquel.wav". "dir/riff.flac" becomes "riff-zarquel.flac", or "riff-zarquel.wav" when
  // wav is set.
  if (dot != std::string::npos && dot > 0) {
    ext = base.substr(dot);
    base = base.substr(0, dot);
  }
  return base + "-zarquel" + (ext.empty() || wav ? ".wav" : ext);
}

// The module is looked for in a bundle folder next to the running executable, not on the library
// search path.
std::string DefaultModulePath() { return HostModule::ExecutableDir() + "/Zarquel.bundle/Zarquel.so"; }

// When neither candidate exists, the path beside the executable is still returned, so the caller
// always gets a path.
std::string ExampleAudioPath()
{
  const std::string besideExe = HostModule::ExecutableDir() + "/examples/" + kExampleName;
  if (FileExists(besideExe)) return besideExe;
#ifdef ZQ_EXAMPLES_DIR
  // ZQ_EXAMPLES_DIR is set at build time; without it, only the folder beside the executable is
  // tried.
  const std::string inSource = std::string(ZQ_EXAMPLES_DIR) + "/" + kExampleName;
  if (FileExists(inSource)) return inSource;
#endif
  return besideExe;
}

namespace {

// A file name option's value: an empty one (a script's unset variable)
// would otherwise silently mean no file, or the default one.
std::string FileName(const std::string& what, const std::string& name)
{
  if (name.empty()) Fail(what + " wants a file name, not an empty one", kExitUsage);
  return name;
}

// OUT is a file, replaced only once written whole, so "-" cannot mean
// standard output; a file of that name is ./-.
std::string OutputName(const std::string& what, const std::string& name)
{
  // Only the exact name "-" is refused; "./-" passes and names a file called - in the working
  // folder.
  if (name == kStandardInput)
    Fail(what + " cannot be standard output; name a file (./- for one called -)", kExitUsage);
  return FileName(what, name);
}

// --set's value as the parser can check it: the name and the value in one
// argument. "--set Drive 4" leaves the 4 to look like a file, so that case
// says how to write it.
std::string SetArgument(const std::string& value, const std::string* next)
{
  const size_t eq = value.find('=');
  // eq > 0 refuses a value that starts with '=' and so has no name. Only the name and '=' are
  // checked here; whether the name or the number is valid is not.
  if (eq != std::string::npos && eq > 0) return value;
  std::string hint;
  double number = 0;
  // The hint is given only when the value has no '=' and the next argument parses as a plain
  // number. "--set Drive 4" suggests "--set Drive=4", while "--set Drive take.wav" gets no hint.
  // next is only inspected, never consumed.
  if (next && eq == std::string::npos && !value.empty() && ParsePlainNumber(*next, &number))
    hint = ", as in --set " + value + "=" + *next;
  Fail("--set takes Name=value in one argument" + hint + ", not '" + value + "'", kExitUsage);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
  CommandLine cl;
  // No arguments at all gives owed help for every command (mHelpAsked false: stderr, exit 2). An
  // explicit help word asks for it (stdout, exit 0).
  if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    cl.mHelpAsked = !args.empty();
    return cl;
  }
  const std::string& command = args[0];
  if (command != "info" && command != "render" && command != "snapshot" && command != "editor")
    Fail("unknown command '" + command + "'; use info, render, snapshot or editor", kExitUsage);
  // Every other name failed the check above, so the last branch can only be render.
  cl.mCommand = command == "info"       ? CommandLine::kInfo
                : command == "snapshot" ? CommandLine::kSnapshot
                : command == "editor"   ? CommandLine::kEditor
                                        : CommandLine::kRender;
  const bool render = cl.mCommand == CommandLine::kRender;
  const bool snapshot = cl.mCommand == CommandLine::kSnapshot;
  const bool editor = cl.mCommand == CommandLine::kEditor;

  CommandOptions& a = cl.mOptions;
  std::vector<std::string> positional;
  bool options = true;  // until "--"
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& s = args[i];
    // value consumes the following argument by advancing i, so the loop skips it; at the end of
    // the list it fails, naming the option.
    auto value = [&](const char* option) -> std::string {
      if (i + 1 >= args.size()) Fail(std::string(option) + " needs a value", kExitUsage);
      return args[++i];
    };
    // After "--" every argument is positional, even one starting with '-'. Before it, each option
    // is matched only for the commands that take it, and any other falls to the unknown-option
    // test, so --bypass on snapshot is refused. "-" alone is a single character and stays
    // positional, as standard input.
    if (!options) positional.push_back(s);
    else if (s == "--") options = false;
    else if (s == "--help" || s == "-h") {
      // --help returns at once with the command as the help topic, so no argument after it is
      // checked.
      cl.mHelpTopic = cl.mCommand;
      cl.mCommand = CommandLine::kHelp;
      cl.mHelpAsked = true;
      return cl;
    } else if (s == "--module") a.module = FileName("--module", value("--module"));
    else if ((render || snapshot || editor) && s == "--set") {
      const std::string v = value("--set");
      // The argument after the value is passed only for SetArgument's hint.
      a.sets.push_back(SetArgument(v, i + 1 < args.size() ? &args[i + 1] : nullptr));
    } else if (render && s == "--bypass") a.bypass = true;
    else if (render && s == "--quiet") a.quiet = true;
    else if (render && s == "--quantum") a.quantum = ParseQuantum(value("--quantum"));
    else if ((render || snapshot || editor) && s == "--state-in")
      a.stateIn = FileName("--state-in", value("--state-in"));
    else if ((render || editor) && s == "--state-out")
      a.stateOut = FileName("--state-out", value("--state-out"));
    else if (s.size() > 1 && s[0] == '-') Fail("unknown option '" + s + "' for " + command, kExitUsage);
    else positional.push_back(s);
  }
  // The module default is filled for every command; help returned before reaching this point.
  if (a.module.empty()) a.module = DefaultModulePath();
  // snapshot takes exactly one positional, its PNG output; info and editor take none.
  if (snapshot) {
    if (positional.size() != 1) Fail("snapshot takes one OUT.png", kExitUsage);
    a.out = OutputName("OUT.png", positional[0]);
    return cl;
  }
  if (!render) {
    if (!positional.empty()) Fail(command + " takes no file arguments", kExitUsage);
    return cl;
  }
  if (positional.size() > 2) Fail("render takes at most IN and OUT", kExitUsage);
  // Without IN the example riff is rendered; a given IN is only checked here for being non-empty.
  a.in = positional.size() > 0 ? FileName("IN", positional[0]) : ExampleAudioPath();
  // A second positional names OUT. Otherwise OUT is derived from IN, which needs IN to have a name
  // of its own. "-" has none, nor does an existing IN that is neither a regular file nor a folder,
  // such as a pipe. An IN that stat cannot reach, or a folder, still gets a default name here.
  if (positional.size() > 1) a.out = OutputName("OUT", positional[1]);
  else if (a.in == kStandardInput)
    Fail("render - needs OUT: standard input gives no name to make one from", kExitUsage);
  else if (struct stat st; stat(a.in.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    // /dev/fd/63 from <(...) names no file of its own; stat waits on no FIFO.
    Fail("render " + a.in + " needs OUT: IN is not a regular file and gives no name to make one from",
         kExitUsage);
  else {
    // The name keeps IN's extension; defaultOut lets render switch it to .wav when it cannot write
    // IN's container.
    a.out = DefaultOutPath(a.in);
    a.defaultOut = true;
  }
  return cl;
}
