// Basic types of the host's plug-in library stand-in: the library's 32-bit
// "long", the chunk header record and the few Mac records its view and chunk
// calls pass. The result codes are the interface's own (ZqHostLibAPI.h).
//
// Threading: types and constants only.
#pragma once

#include "FourCC.h"
#include "MacTypes.h"
#include "ZqHostLibAPI.h"

#include <cstddef>
#include <cstdint>

// Gestalt selectors the library asks the host about.
inline constexpr uint32_t kFicGestaltMaxQuantum = FourCC("vqta");

// The host's chunk record: a 56-byte header, then the body. Integers are in
// the machine's byte order; four-character codes as 32-bit integers.
struct SFicPlugInChunk {
  int32_t fSize;     // whole chunk in bytes, header included
  int32_t fVersion;  // plug-in version declared by the group
  uint32_t fManufacturerID;
  uint32_t fProductID;
  uint32_t fTypeID;  // effect type of the instance that saved it
  uint32_t fChunkID;
  char fName[32];
  unsigned char fData[1];  // body, fSize - 56 bytes
};

inline constexpr int32_t kFicChunkHeaderSize = 56;

static_assert(offsetof(SFicPlugInChunk, fSize) == 0, "chunk header layout");
static_assert(offsetof(SFicPlugInChunk, fVersion) == 4, "chunk header layout");
static_assert(offsetof(SFicPlugInChunk, fManufacturerID) == 8, "chunk header layout");
static_assert(offsetof(SFicPlugInChunk, fProductID) == 12, "chunk header layout");
static_assert(offsetof(SFicPlugInChunk, fTypeID) == 16, "chunk header layout");
static_assert(offsetof(SFicPlugInChunk, fChunkID) == 20, "chunk header layout");
static_assert(offsetof(SFicPlugInChunk, fName) == 24, "chunk header layout");
static_assert(offsetof(SFicPlugInChunk, fData) == kFicChunkHeaderSize, "chunk header layout");

// Errors inside the library travel as this exception; every routine the host
// calls catches it and returns its code.
struct FicError {
  int32_t mCode;
};
