// Fuzzes the frame count zarquel-host reads from a WAV or AIFF header: any
// bytes, as a file of that content. The answer is -1 or a count the header's
// size field can hold (at most 2^32 - 1 frames); it never reads outside the
// file, hangs on a chunk chain, or crashes.
#include "AudioFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0) return 0;
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  const sf_count_t frames = HeaderFrames(f);
  std::fclose(f);
  if (frames < -1 || frames > 0xFFFFFFFFLL) std::abort();
  return 0;
}
