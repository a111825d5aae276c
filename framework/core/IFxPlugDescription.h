// What the framework needs to know of the plug-in built on it, supplied by the
// plug-in next to MakePlug: its names and IDs for the host's plug-in group, the
// channel configurations with one effect-type ID each, the editor's size for
// the host's view, and the identifier of the bundle holding its images. The
// framework includes nothing of the plug-in's own headers.
//
// Threading: a constant record; read from any thread.
#pragma once

#include <cstdint>

struct IFxPlugDescription {
  const char* mPlugNames;          // variants, longest first, line-feed separated
  const char* mManufacturerNames;  // likewise
  uint32_t mUniqueID;              // four-character codes (FourCC.h)
  uint32_t mManufacturerID;
  const char* mChannelIO;  // "1-1 2-2": see ChannelIOString.h
  // One effect-type ID per readable pair of mChannelIO, in order; pairs past
  // the last ID get no type.
  const uint32_t* mTypeIDs;
  int mNumTypeIDs;
  int mEditorWidth;  // pixels
  int mEditorHeight;
  const char* mBundleID;  // where the editor finds its images
};

// Made by the plug-in, once for the process.
const IFxPlugDescription& PlugDescription();
