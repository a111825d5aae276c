// Fuzzes the state chunk as the host hands it over: arbitrary bytes of
// arbitrary length to SetChunk and CompareActiveChunk of a mono and a stereo
// instance. The first input byte steers: bit 0 puts this plug-in's
// manufacturer and product IDs into the header (so the library lets the
// chunk through to the plug-in), bit 1 its chunk ID, bit 2 picks the mono
// instance, bit 3 asks for another chunk ID. Afterwards the instance must
// still save a chunk of its usual size.
#include "ZqHostLibAPI.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kID = 0x5A514B56u;   // 'ZQKV'
constexpr uint32_t kMfr = 0x564C4D52u;  // 'VLMR'

struct Plug {
  const ZqHostLibRoutines* r = nullptr;
  ZqInstance* inst[2] = {nullptr, nullptr};
  int32_t size = 0;
  Plug()
  {
    r = ZqHostLibMain(nullptr, ZQ_HOSTLIB_API_VERSION);
    if (!r || r->NewInstance(0, 44100, &inst[0]) != ZqNoErr || r->NewInstance(1, 48000, &inst[1]) != ZqNoErr)
      std::abort();
    if (r->GetChunkSize(inst[0], kID, &size) != ZqNoErr) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static Plug plug;
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const size_t n = size - 1;
  // Exactly n bytes, so any read past the chunk is caught.
  std::unique_ptr<uint8_t[]> chunk(new uint8_t[n ? n : 1]);
  if (n) std::memcpy(chunk.get(), data + 1, n);
  if ((flags & 1) && n >= 16) {
    std::memcpy(chunk.get() + 8, &kMfr, 4);
    std::memcpy(chunk.get() + 12, &kID, 4);
  }
  if ((flags & 2) && n >= 24) std::memcpy(chunk.get() + 20, &kID, 4);
  ZqInstance* inst = plug.inst[(flags & 4) ? 0 : 1];
  const uint32_t asked = (flags & 8) ? 0x656C636Bu : kID;

  uint8_t equal = 2;
  const int32_t c = plug.r->CompareActiveChunk(inst, chunk.get(), static_cast<int32_t>(n), &equal);
  if (c == ZqNoErr && equal > 1) std::abort();
  plug.r->SetChunk(inst, asked, chunk.get(), static_cast<int32_t>(n));

  int32_t saved = 0;
  if (plug.r->GetChunkSize(inst, kID, &saved) != ZqNoErr || saved != plug.size) std::abort();
  return 0;
}
