// One plug-in instance as the stand-in host sees it through the library's
// routine table: made for an effect type at a rate, its host controls listed,
// its session started from a command's options (the state restored, then
// parameters set by name in plain units, as automation), its editor's size
// asked, and its state saved. Library result codes become one-line failures.
//
// Threading: the host's main thread; the render loop calls RenderAudio on
// the same thread.
#pragma once

#include "HostArgs.h"
#include "HostModule.h"

#include <string>
#include <vector>

// The library's result code with what it means.
std::string Describe(int32_t code);
// The first of a control's or plug-in's newline-separated names.
std::string FirstName(const char* names);
std::string FormatNumber(double x);

struct Control {
  int32_t index;
  ZqControlInfo info;
};

// One --set Name=value, resolved to its host control's value.
struct Setting {
  int32_t index;
  int32_t value;
  std::string name, text;  // for messages: the value as used (clamped into the range)
};

class Instance {
public:
  Instance(HostModule& module, int32_t typeIndex, int32_t sampleRate);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const ZqHostLibRoutines* R() const { return mModule.R(); }
  ZqInstance* Get() const { return mInstance; }
  const std::vector<Control>& Controls() const { return mControls; }
  std::string ValueText(int32_t index, int32_t value) const;

  // The session as every command starts it: the state restored from
  // options.stateIn, then each --set on top of it, as automation, then the
  // bypass. With a token service, the restore's control updates come back as
  // tokens: they are delivered before the settings, so none lands on top of
  // them later.
  void StartSession(const CommandOptions& options);
  // The editor's size from its view; false when the plug-in has none.
  bool FindEditorSize(int16_t* width, int16_t* height) const;
  // The same for a command that opens the editor: fails without one.
  void EditorSize(int16_t* width, int16_t* height) const;
  std::vector<unsigned char> SaveState();

private:
  // Name=value, the name any variant in any case, the value a plain number
  // (ParsePlainNumber); out-of-range values are clamped with a warning.
  // Fails (usage) on a bad name, or on a value of another form, showing the
  // plain one.
  Setting ParseSetting(const std::string& arg) const;
  // Applies the settings in order, each bracketed by touch and release as
  // automation is; a parameter given twice gets its last value, with a warning.
  void Apply(const std::vector<Setting>& settings);
  void SetBypass();
  // From a regular file; anything else is refused without waiting on it.
  void RestoreState(const std::string& path);
  const Control* FindParameter(const std::string& name) const;
  std::string ParameterList() const;

  HostModule& mModule;
  ZqInstance* mInstance = nullptr;
  std::vector<Control> mControls;
};

// The index of the effect type whose inputs and outputs match channels.
int32_t EffectTypeFor(const HostModule& module, int channels);
