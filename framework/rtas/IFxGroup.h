// The plug-in group: the plug-in's identity for the host's library
// (manufacturer and plug-in names, IDs, version), one effect type per channel
// configuration of the channel-I/O string, the instance creator
// NewProcessRTAS and the view kind "IFxDigiView". The library's entry point
// makes it through CProcessGroup::CreateProcessGroup.
//
// Threading: built and initialised once when the module loads, on the loading
// thread; read-only afterwards.
#pragma once

#include "CProcessGroup.h"

class IFxGroup : public CEffectGroup {
public:
  IFxGroup() = default;
  ~IFxGroup() override = default;

  void Initialize() override;
  void CreateEffectTypes() override;

  // One effect type per readable "in-out" pair of channelIO, with the
  // category code of categoryName, at most one per type ID of the plug-in's description.
  void AddEffectTypesFor(const char* channelIO, const char* categoryName);
};

// Category code the library gets for a category name (8192 when unlisted).
int32_t IFxCategoryCode(const char* name);
// Stem-format code of a channel count (-1 when there is none).
int32_t IFxStemFormat(int channels);
// The creator attached to every effect type: one process per instance.
CEffectProcess* NewProcessRTAS();
