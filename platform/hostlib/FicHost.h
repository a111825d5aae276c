// Host services as the plug-in library stand-in reaches them: gestalts, the
// maximum real-time quantum, the host version and the host's token service.
// The host hands its services over once, through the library's entry point
// (ZqHostLibAPI.h); with none given the library behaves as with a host that
// answers no gestalt, has version 0 and no token service.
//
// Threading: FicSetHostServices runs once at load, before any instance exists.
// The queries then only read; FicSDSDispatchToken calls the host's dispatcher
// on the calling thread (the host must queue, not call back in).
#pragma once

#include "FicTypes.h"
#include "ZqHostLibAPI.h"

void FicSetHostServices(const ZqHostServices* services);

int32_t FicGestalt(uint32_t selector);
int32_t FicGetMaximumRTASQuantum();
// 16-bit word: major version in the high byte, minor in the low byte.
int32_t FicGetVersion();
bool FicHasTokenService();

// A token posted to the host: 38 bytes. Four-character codes are 32-bit
// integers in the machine's byte order. Window resize: 'SETV' 'WNRS', no
// arguments. Control tokens (this library's own choice of words): 'SETV'
// with 'CAVL' (control ID, value), 'TUCH' or 'RLSE' (control ID, 0).
struct SFicToken {
  uint32_t fTarget;    // name handle the library reserved for the instance
  uint32_t fSelector;  // 'SETV'
  uint32_t fWhat;      // 'WNRS', 'CAVL', 'TUCH', 'RLSE'
  uint32_t fSystem;    // 'DGDN'
  uint32_t fClass;     // 'Proc'
  uint32_t fTarget2;   // the same target again
  int32_t fArg1;
  int32_t fArg2;
  int32_t fUnused;
  int16_t fLength;  // 38
};
inline constexpr int16_t kFicTokenLength = 38;
static_assert(offsetof(SFicToken, fTarget2) == 20, "token layout");
static_assert(offsetof(SFicToken, fArg1) == 24, "token layout");
static_assert(offsetof(SFicToken, fLength) == 36, "token layout");

// Posts the token; the host's result, or ZqBadArgErr without a token service.
int32_t FicSDSDispatchToken(const SFicToken* token);
SFicToken FicMakeToken(uint32_t target, uint32_t what, int32_t arg1, int32_t arg2);

// The host's direct-MIDI client (transport); never created in this system.
void DirectMidi_FreeClient(void* client);
