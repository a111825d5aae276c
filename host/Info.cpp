/*
 * Prints the plug-in module's identity and effect types, then makes an instance of the first
 * effect type at 44100 Hz to report its editor size and each host control. Each control's range,
 * unit and notes come from a fixed table of notes looked up by the control's first name. The same
 * lookup gives ControlUnit, so the unit printed here is the one a --set value is checked against.
 */
#include "Info.h"

#include "HostError.h"
#include "PlugInstance.h"

#include <cstdio>
#include <cstring>
#include <string>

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

// Entries are matched by exact, case-sensitive name, and the first match wins. A "what" string
// holds one or more lines separated by '\n', with no trailing newline.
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

// A linear scan of the table; nullptr when no entry has this name, and the caller then prints the
// control with no unit or notes.
const ControlNote* NoteFor(const std::string& name)
{
  for (const ControlNote& n : kControlNotes)
    if (name == n.name) return &n;
  return nullptr;
}

}  // namespace

std::string ControlUnit(const std::string& name)
{
  const ControlNote* note = NoteFor(name);
  if (!note) return "";
  // The prefix and suffix are joined and leading spaces are trimmed, so " Hz" gives "Hz" and "x"
  // with "" gives "x".
  std::string unit = std::string(note->prefix) + note->suffix;
  while (!unit.empty() && unit.front() == ' ') unit.erase(0, 1);
  return unit;
}

int RunInfo(HostModule& module)
{
  const ZqHostLibRoutines* r = module.R();
  ZqPlugInInfo info;
  // A failure here throws, so nothing below runs without the plug-in's identity.
  if (r->GetPlugInInfo(&info) != 0) Fail("the plug-in module gave no identity");
  std::printf("Plug-in:      %s (version %d)\n", FirstName(info.plugInNames).c_str(), info.version);
  std::printf("Manufacturer: %s, ID '%s'\n", FirstName(info.manufacturerNames).c_str(),
              FourCCText(info.manufacturerID).c_str());
  std::printf("Effect types: %d\n", info.numEffectTypes);
  for (int32_t t = 0; t < info.numEffectTypes; ++t) {
    ZqEffectTypeInfo ti;
    // An effect type whose info cannot be read is skipped silently rather than ending the listing.
    if (r->GetEffectTypeInfo(t, &ti) != 0) continue;
    std::printf("  '%s' plug-in '%s': %d in, %d out (stems %d/%d, side chain %d), category %d\n",
                FourCCText(ti.typeID).c_str(), FourCCText(ti.plugInID).c_str(), ti.numInputs, ti.numOutputs,
                ti.inputStem, ti.outputStem, ti.sideChainStem, ti.category);
  }
  // Without an effect type there is nothing to instantiate, so the editor and control sections are
  // left out.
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
    // The prefix goes before both ends of the range and the suffix only after the upper end, so a
    // range of 1 to 7 with prefix "x" prints as "x1 .. x7".
    const std::string prefix = note ? note->prefix : "", suffix = note ? note->suffix : "";
    std::printf("  %d '%s' %-14s %-8s range %s .. %s, default %s%s\n", c.index, FourCCText(i.id).c_str(),
                name.c_str(), kind, (prefix + FormatNumber(i.min)).c_str(),
                (prefix + FormatNumber(i.max) + suffix).c_str(),
                inst.ValueText(c.index, i.defaultValue).c_str(), i.automatable ? ", automatable" : "");
    if (!note) continue;
    // Each line of the notes is printed separately, indented by 11 spaces (an empty string padded
    // by %11s). The pointer steps past the '\n' only when one ended the line, so the loop stops at
    // the terminating zero.
    for (const char* line = note->what; *line;) {
      const char* end = std::strchr(line, '\n');
      const int length = end ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
      std::printf("%11s%.*s\n", "", length, line);
      line += length + (end ? 1 : 0);
    }
  }
  return 0;
}
