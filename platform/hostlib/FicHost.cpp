/*
 * Keeps one copy of the host's service table and forwards each query through it, answering 0 when
 * the host left that member null. FicMakeToken builds the fixed-layout token that
 * FicSDSDispatchToken hands to the host's dispatcher.
 */
#include "FicHost.h"

#include <cstring>

namespace {
ZqHostServices gHost{};
}  // namespace

void FicSetHostServices(const ZqHostServices* services)
{
  // Copied by value, so the caller's struct need not outlive this call; null clears every member,
  // as Shutdown does.
  if (services) gHost = *services;
  else gHost = ZqHostServices{};
}

int32_t FicGestalt(uint32_t selector) { return gHost.Gestalt ? gHost.Gestalt(gHost.context, selector) : 0; }

int32_t FicGetMaximumRTASQuantum()
{
  return gHost.GetMaximumRTASQuantum ? gHost.GetMaximumRTASQuantum(gHost.context) : 0;
}

int32_t FicGetVersion() { return gHost.GetVersion ? gHost.GetVersion(gHost.context) : 0; }

bool FicHasTokenService() { return gHost.DispatchToken != nullptr; }

SFicToken FicMakeToken(uint32_t target, uint32_t what, int32_t arg1, int32_t arg2)
{
  SFicToken t;
  // Zeroes fUnused and any padding, so all 38 bytes posted are defined.
  std::memset(&t, 0, sizeof t);
  t.fTarget = target;
  t.fSelector = FourCC("SETV");
  t.fWhat = what;
  t.fSystem = FourCC("DGDN");
  t.fClass = FourCC("Proc");
  t.fTarget2 = target;
  t.fArg1 = arg1;
  t.fArg2 = arg2;
  t.fLength = kFicTokenLength;
  return t;
}

int32_t FicSDSDispatchToken(const SFicToken* token)
{
  if (!token || !gHost.DispatchToken) return ZqBadArgErr;
  return gHost.DispatchToken(gHost.context, token, token->fLength);
}

void DirectMidi_FreeClient(void*) {}
