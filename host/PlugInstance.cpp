/*
 * Wraps one plug-in instance behind the library's routine table. The constructor creates it and
 * caches the info of each control that answers. StartSession then restores a state chunk, applies
 * parsed --set values and sets the bypass, in that order. SaveState reads the chunk back after a
 * render. Helpers split newline-separated name lists, turn result codes into text, and read a
 * state file of at most 16 MiB.
 */
#include "PlugInstance.h"

#include "HostError.h"
#include "Info.h"
#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

std::string Lower(std::string s)
{
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The number in text when it is written with unit before or after it (x4,
// 100 Hz, -3dB, in any case); "" when it is not.
std::string WithoutUnit(const std::string& text, const std::string& unit)
{
  // The text must be longer than the unit so that a number is left once the unit is removed.
  if (unit.empty() || text.size() <= unit.size()) return "";
  const std::string lower = Lower(text), u = Lower(unit);
  std::string number;
  // The unit is tried as a prefix first, then as a suffix. For example, "x4" with "x" leaves "4",
  // and "-3dB" with "dB" leaves "-3"; the removed part is compared in lower case, so "100 HZ"
  // leaves "100".
  if (lower.compare(0, u.size(), u) == 0) number = text.substr(u.size());
  else if (lower.compare(lower.size() - u.size(), u.size(), u) == 0)
    number = text.substr(0, text.size() - u.size());
  while (!number.empty() && number.front() == ' ') number.erase(0, 1);
  while (!number.empty() && number.back() == ' ') number.pop_back();
  double ignored = 0;
  // Only the leftover that parses as a plain number is returned, so "fast" with unit "x" gives "".
  return ParsePlainNumber(number, &ignored) ? number : "";
}

// Splits at each '\n' and drops empty pieces, so "Gain\n\nG" gives {"Gain", "G"}.
std::vector<std::string> NameVariants(const char* names)
{
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = names;; ++p) {
    if (*p == '\n' || *p == 0) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      if (!*p) break;
    } else {
      cur += *p;
    }
  }
  return out;
}

std::vector<unsigned char> ReadWholeFile(const std::string& path)
{
  // A FIFO or a device in the state file's place is refused, not waited on.
  std::string fault;
  const int fd = OpenRegularFile(path, &fault);
  FILE* f = fd < 0 ? nullptr : fdopen(fd, "rb");
  if (!f) {
    // When fdopen fails, the descriptor is still open and no FILE owns it, so it is closed here,
    // and errno is taken before close can change it.
    if (fd >= 0) {
      fault = std::strerror(errno);
      close(fd);
    }
    Fail("cannot read state file " + path + ": " + fault);
  }
  std::vector<unsigned char> data;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    data.insert(data.end(), buf, buf + n);
    // The cap (16u << 20, 16777216 bytes) is checked after each read of up to 64 KiB, so no more
    // than the cap plus one buffer is ever held.
    if (data.size() > (16u << 20)) {
      std::fclose(f);
      Fail("state file " + path + " is not a valid state chunk (larger than 16 MiB)");
    }
  }
  // errno is saved before fclose, which may overwrite it.
  const int readError = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (readError) Fail("cannot read state file " + path + ": " + std::strerror(readError));
  return data;
}

}  // namespace

std::string Describe(int32_t code)
{
  const char* what = nullptr;
  switch (code) {
    case ZqChunkRangeErr:
      what = "not a chunk of this plug-in";
      break;
    case ZqBadIndexErr:
      what = "no such index";
      break;
    case ZqBadArgErr:
      what = "bad argument";
      break;
    case ZqInternalErr:
      what = "internal error";
      break;
    case ZqNotInitializedErr:
      what = "plug-in not initialised";
      break;
    default:
      break;
  }
  // Unknown codes still give "library error N", with no explanation after it.
  return "library error " + std::to_string(code) + (what ? std::string(", ") + what : std::string());
}

std::string FirstName(const char* names)
{
  const char* nl = std::strchr(names, '\n');
  // Without a newline the whole string is the first name.
  return nl ? std::string(names, static_cast<size_t>(nl - names)) : std::string(names);
}

std::string FormatNumber(double x)
{
  char buf[64];
  // %g keeps six significant digits: 44100 prints as "44100", 0.5 as "0.5", and 1234567 as
  // "1.23457e+06".
  std::snprintf(buf, sizeof buf, "%g", x);
  return buf;
}

Instance::Instance(HostModule& module, int32_t typeIndex, int32_t sampleRate) : mModule(module)
{
  const int32_t r = R()->NewInstance(typeIndex, sampleRate, &mInstance);
  if (r != ZqNoErr)
    Fail("the plug-in refused to make an instance at " + std::to_string(sampleRate) + " Hz (" + Describe(r) +
         ")");
  int32_t n = 0;
  R()->GetNumControls(mInstance, &n);
  // Control indices run from 1 to n inclusive. A control whose info call fails is left out, so
  // mControls can skip indices.
  for (int32_t i = 1; i <= n; ++i) {
    Control c{i, {}};
    if (R()->GetControlInfo(mInstance, i, &c.info) == ZqNoErr) mControls.push_back(c);
  }
}

Instance::~Instance()
{
  if (mInstance) R()->DeleteInstance(mInstance);
}

std::string Instance::ValueText(int32_t index, int32_t value) const
{
  // The buffer starts empty, so a call that writes nothing returns "".
  char text[64] = "";
  R()->ControlValueToText(mInstance, index, value, text, sizeof text);
  return text;
}

const Control* Instance::FindParameter(const std::string& name) const
{
  // Every newline-separated variant of each control's name is compared in lower case, and the
  // first control in index order that matches wins.
  const std::string want = Lower(name);
  for (const Control& c : mControls) {
    if (c.index == ZqMasterBypassControl) continue;  // the master bypass has its own option
    for (const std::string& v : NameVariants(c.info.names))
      if (Lower(v) == want) return &c;
  }
  return nullptr;
}

std::string Instance::ParameterList() const
{
  std::string s;
  for (const Control& c : mControls) {
    if (c.index == ZqMasterBypassControl) continue;
    if (!s.empty()) s += ", ";
    s += FirstName(c.info.names);
  }
  return s;
}

Setting Instance::ParseSetting(const std::string& arg) const
{
  const size_t eq = arg.find('=');
  // With eq == 0 the name would be empty. The split is at the first '=', so the value text may
  // itself contain '='.
  if (eq == std::string::npos || eq == 0)
    Fail("--set takes Name=value, not '" + arg + "'; parameters: " + ParameterList(), kExitUsage);
  const std::string name = arg.substr(0, eq);
  const std::string text = arg.substr(eq + 1);
  const Control* c = FindParameter(name);
  if (!c) Fail("unknown parameter '" + name + "'; parameters: " + ParameterList(), kExitUsage);
  // The ends are ordered here, so a control whose min exceeds its max is still checked correctly.
  const double lo = std::min(c->info.min, c->info.max), hi = std::max(c->info.min, c->info.max);
  double x = 0;
  if (!ParsePlainNumber(text, &x)) {
    // The plain form of what was meant, as info writes the range (x1 .. x7)
    // but --set takes it: the user's number without the unit, else the range's
    // low end.
    const std::string unit = ControlUnit(FirstName(c->info.names));
    // For "Drive=x4" with unit "x", the message suggests Drive=4. For a value with no number in
    // it, it falls back to the range's low end.
    std::string example = WithoutUnit(text, unit);
    if (example.empty()) example = FormatNumber(lo);
    Fail("--set " + name + " wants a plain number, as " + name + "=" + example +
             (unit.empty() ? "" : " (its unit, " + unit + ", left out)") + ", not '" + text + "'",
         kExitUsage);
  }
  const bool outside = x < lo || x > hi;
  // For a range of 1 .. 7, "9" becomes "7" in the text kept for messages.
  const std::string used = outside ? FormatNumber(x < lo ? lo : hi) : text;
  if (outside)
    Warn("%s=%s is outside %s .. %s; clamped to %s", FirstName(c->info.names).c_str(), text.c_str(),
         FormatNumber(lo).c_str(), FormatNumber(hi).c_str(), used.c_str());
  Setting s{c->index, 0, FirstName(c->info.names), used};
  const int32_t r = R()->ContinuousToControl(mInstance, c->index, x, &s.value);
  if (r != ZqNoErr) Fail("cannot set " + name + " (" + Describe(r) + ")");
  return s;
}

void Instance::Apply(const std::vector<Setting>& settings)
{
  // A warning is given only at the first occurrence of a repeated index and names the last one.
  // With settings at indices 3, 4, 3, the warning is given at i = 0 and shows the third setting's
  // text; at i = 2 an earlier match clears "first".
  for (size_t i = 0; i < settings.size(); ++i) {
    bool first = true;
    size_t last = i;
    for (size_t k = 0; k < settings.size(); ++k)
      if (settings[k].index == settings[i].index) {
        first = first && k >= i;
        last = k;
      }
    if (first && last != i)
      Warn("%s is set more than once; the last value, %s, is used", settings[last].name.c_str(),
           settings[last].text.c_str());
  }
  // Every setting is applied in order, so for a repeated index the last value is the one that
  // stays.
  for (const Setting& s : settings) {
    R()->TouchControl(mInstance, s.index);
    const int32_t e = R()->UpdateControlValue(mInstance, s.index, s.value);
    // Release comes before the result check, so a refused change never leaves the control touched.
    R()->ReleaseControl(mInstance, s.index);
    if (e != ZqNoErr) Fail("the plug-in refused a control change (" + Describe(e) + ")");
  }
}

void Instance::SetBypass()
{
  if (R()->UpdateControlValue(mInstance, ZqMasterBypassControl, INT32_MAX) != ZqNoErr)
    Fail("the plug-in refused the bypass");
}

void Instance::RestoreState(const std::string& path)
{
  const std::vector<unsigned char> chunk = ReadWholeFile(path);
  // The chunk size must fit the int32_t that SetChunk takes.
  if (chunk.size() > static_cast<size_t>(INT32_MAX)) Fail("state file " + path + " is too large");
  uint32_t chunkID = 0;
  // The chunk ID is the one at index 1, and SaveState uses the same one.
  R()->GetIndexedChunkID(mInstance, 1, &chunkID);
  const int32_t e = R()->SetChunk(mInstance, chunkID, chunk.data(), static_cast<int32_t>(chunk.size()));
  if (e != ZqNoErr) Fail("state file " + path + " is not a valid state chunk (" + Describe(e) + ")");
}

void Instance::StartSession(const CommandOptions& options)
{
  if (!options.stateIn.empty()) {
    RestoreState(options.stateIn);
    mModule.DeliverTokens(mInstance);
  }
  std::vector<Setting> settings;
  // All settings are parsed before any is applied, so a bad --set fails before the instance is
  // changed.
  for (const std::string& s : options.sets) settings.push_back(ParseSetting(s));
  Apply(settings);
  if (options.bypass) SetBypass();
  mModule.DeliverTokens(mInstance);
}

bool Instance::FindEditorSize(int16_t* width, int16_t* height) const
{
  int16_t top = 0, left = 0, bottom = 0, right = 0;
  // An empty or inverted rectangle counts as no editor, in the same way as a failed call.
  if (R()->GetViewRect(mInstance, &top, &left, &bottom, &right) != ZqNoErr || right <= left || bottom <= top)
    return false;
  *width = static_cast<int16_t>(right - left);
  *height = static_cast<int16_t>(bottom - top);
  return true;
}

void Instance::EditorSize(int16_t* width, int16_t* height) const
{
  if (!FindEditorSize(width, height)) Fail("the plug-in has no editor");
}

std::vector<unsigned char> Instance::SaveState()
{
  std::vector<unsigned char> chunk;
  uint32_t chunkID = 0;
  int32_t size = 0;
  R()->GetIndexedChunkID(mInstance, 1, &chunkID);
  int32_t e = R()->GetChunkSize(mInstance, chunkID, &size);
  // A reported size of zero yields an empty chunk without calling GetChunk.
  if (e == ZqNoErr && size > 0) {
    chunk.resize(static_cast<size_t>(size));
    e = R()->GetChunk(mInstance, chunkID, chunk.data(), size);
  }
  if (e != ZqNoErr) Fail("the plug-in gave no state chunk (" + Describe(e) + ")");
  return chunk;
}

int32_t EffectTypeFor(const HostModule& module, int channels)
{
  const ZqHostLibRoutines* r = module.R();
  ZqPlugInInfo plug;
  if (r->GetPlugInInfo(&plug) != 0) Fail("the plug-in module gave no identity");
  // The first type whose input and output counts both equal channels is chosen; for 2 channels,
  // that is the first 2-in, 2-out type.
  for (int32_t t = 0; t < plug.numEffectTypes; ++t) {
    ZqEffectTypeInfo ti;
    if (r->GetEffectTypeInfo(t, &ti) == 0 && ti.numInputs == channels && ti.numOutputs == channels) return t;
  }
  Fail("the plug-in has no effect type for " + std::to_string(channels) + " channels");
}
