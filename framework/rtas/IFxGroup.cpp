/*
 * Builds the plug-in group the host library asks for. CreateProcessGroup makes an IFxGroup and
 * gives it the manufacturer and plug-in names and IDs from PlugDescription, the fixed version and
 * a group gestalt. Initialize registers the view kind that IFxProcess::CreateCPlugInView later
 * asks for by name. CreateEffectTypes walks the description's channel-I/O string and makes one
 * effect type per readable pair, each with its own type ID, stem formats from IFxStemFormat and
 * NewProcessRTAS as the creator of every instance.
 */
#include "IFxGroup.h"

#include "ChannelIOString.h"
#include "IFxDigiView.h"
#include "IFxProcessRTAS.h"
#include "IFxPlugDescription.h"

#include <cstring>

namespace {

constexpr const char* kCategoryName = "Effect";
constexpr int32_t kPlugInVersion = 1;  // the version the library writes into every chunk
constexpr int32_t kGroupGestalt = 14;
constexpr int32_t kTypeGestalts[] = {8, 48, 55};
constexpr int32_t kSampleRateSupport = 6;

struct Category {
  const char* mName;
  int32_t mCode;
};
constexpr Category kCategories[] = {
    {"None", 0},         {"EQ", 1},          {"Dynamics", 2},  {"PitchShift", 4},       {"Reverb", 8},
    {"Delay", 16},       {"Modulation", 32}, {"Harmonic", 64}, {"NoiseReduction", 128}, {"Dither", 256},
    {"SoundField", 512},
};
constexpr int32_t kUnlistedCategory = 8192;

}  // namespace

// Linear search of kCategories by exact, case-sensitive match; a null name, or one not in the
// table such as "Reverb " with a trailing space, gets kUnlistedCategory.
int32_t IFxCategoryCode(const char* name)
{
  if (name)
    for (const Category& c : kCategories)
      if (std::strcmp(c.mName, name) == 0) return c.mCode;
  return kUnlistedCategory;
}

int32_t IFxStemFormat(int channels)
{
  static const int32_t kStems[] = {-1, 0, 1, 2, 3, 5, 6, 8, 12};
  // Range guard before indexing kStems: 2 channels give kStems[2] = 1, 0 channels give -1 from the
  // table itself, and 9 or -3 give -1 here.
  if (channels < 0 || channels > 8) return -1;
  return kStems[channels];
}

CProcessGroupInterface* CProcessGroup::CreateProcessGroup()
{
  IFxGroup* group = new IFxGroup();
  const IFxPlugDescription& plug = PlugDescription();
  group->DefineManufacturerNamesAndID(plug.mManufacturerNames, plug.mManufacturerID);
  group->DefinePlugInNamesAndVersion(plug.mPlugNames, kPlugInVersion);
  group->AddGestalt(kGroupGestalt);
  return group;
}

void IFxGroup::Initialize()
{
  CDSPProcessGroup::Initialize();
  CCustomView::AddNewViewProc("IFxDigiView", CreateIFxDigiView);
}

void IFxGroup::CreateEffectTypes() { AddEffectTypesFor(PlugDescription().mChannelIO, kCategoryName); }

void IFxGroup::AddEffectTypesFor(const char* channelIO, const char* categoryName)
{
  const IFxPlugDescription& plug = PlugDescription();
  const int32_t category = IFxCategoryCode(categoryName);
  // k counts only the types actually made, so a skipped pair does not use up a type ID.
  int k = 0;
  ForEachChannelIOPair(channelIO, [&](bool readable, int in, int out) {
    // One type ID per readable pair: unreadable pairs and pairs beyond the
    // table get no type.
    if (!readable || k >= plug.mNumTypeIDs) return;
    CEffectTypeRTAS* type = new CEffectTypeRTAS(plug.mTypeIDs[k], plug.mUniqueID, category);
    type->DefineTypeNames(plug.mPlugNames);
    type->DefineSampleRateSupport(kSampleRateSupport);
    type->DefineStemFormats(IFxStemFormat(in), IFxStemFormat(out), 0);
    for (int32_t g : kTypeGestalts) type->AddGestalt(g);
    type->AttachEffectProcessCreator(NewProcessRTAS, nullptr);
    AddEffectType(type);
    ++k;
  });
}

CEffectProcess* NewProcessRTAS() { return new IFxProcessRTAS(PlugDescription().mUniqueID); }
