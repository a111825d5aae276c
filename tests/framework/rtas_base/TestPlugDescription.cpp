// The test plug-in's description, which the process object asks for the
// editor's size, as it would ask a real plug-in.
#include "FourCC.h"
#include "IFxPlugDescription.h"

const IFxPlugDescription& PlugDescription()
{
  static const uint32_t kTypeIDs[] = {FourCC("TST1"), FourCC("TST2")};
  static const IFxPlugDescription kDescription = {"TestPlug",
                                                  "Velmora",
                                                  FourCC("TEST"),
                                                  FourCC("VLMR"),
                                                  "1-1 2-2",
                                                  kTypeIDs,
                                                  2,
                                                  100,
                                                  50,
                                                  "com.example.rtas-base-test"};
  return kDescription;
}
