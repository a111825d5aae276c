// Fuzzes the check of a module's file before dlopen: any bytes, as a file
// of that content. The check answers without reading outside the file,
// crashing or allocating more than the file holds; and bytes added after an
// image it passes (as debug data would be) never make it fail.
#include "ElfCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The bytes, followed by padding zeros up to size; a read past size aborts.
std::string Check(const uint8_t* data, size_t bytes, uint64_t size)
{
  return ElfLoadFault(
      [data, bytes, size](uint64_t offset, void* to, size_t n) {
        if (offset > size || n > size - offset) std::abort();
        std::memset(to, 0, n);
        if (offset < bytes) std::memcpy(to, data + offset, std::min<uint64_t>(n, bytes - offset));
        return true;
      },
      size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (Check(data, size, size).empty() && !Check(data, size, size + 4096).empty()) std::abort();
  return 0;
}
