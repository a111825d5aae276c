// The constructors that make the effect through MakePlug live apart, so that
// a test process built around a ready-made plug-in links without an effect.
#include "IFxProcess.h"
#include "IFxProcessRTAS.h"
#include "IFxRTAS.h"

IFxProcess::IFxProcess(uint32_t chunkID) : IFxProcess(chunkID, MakePlug()) {}

IFxProcessRTAS::IFxProcessRTAS(uint32_t uniqueID) : IFxProcess(uniqueID)
{
  if (mPlug) mPlug->Created(this);
}
