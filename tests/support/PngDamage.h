// The damage a PNG file meets on a user's disk, made to order on its bytes:
// cut short, bytes flipped, and a header claiming another size with its CRC
// made right (so that only the size, not the checksum, is wrong). Plain
// functions on byte vectors, for tests of anything that opens images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zqpng {

inline uint32_t Crc32(const uint8_t* p, size_t n)
{
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
  d[at] = static_cast<uint8_t>(v >> 24);
  d[at + 1] = static_cast<uint8_t>(v >> 16);
  d[at + 2] = static_cast<uint8_t>(v >> 8);
  d[at + 3] = static_cast<uint8_t>(v);
}

inline std::vector<uint8_t> Truncated(std::vector<uint8_t> d, size_t size)
{
  if (d.size() > size) d.resize(size);
  return d;
}

// Every byte of [from, from + count) inverted (past the end: nothing).
inline std::vector<uint8_t> Flipped(std::vector<uint8_t> d, size_t from, size_t count)
{
  for (size_t i = from; i < from + count && i < d.size(); ++i) d[i] = static_cast<uint8_t>(~d[i]);
  return d;
}

// The header (the chunk right after the signature) claims width by height,
// with a CRC that matches the claim. Unchanged when there is no header.
inline std::vector<uint8_t> WithHeaderSize(std::vector<uint8_t> d, uint32_t width, uint32_t height)
{
  if (d.size() < 33 || std::memcmp(&d[12], "IHDR", 4) != 0) return d;
  Put32(d, 16, width);
  Put32(d, 20, height);
  Put32(d, 29, Crc32(&d[12], 17));
  return d;
}

// The header's height as the file has it.
inline uint32_t HeaderHeight(const std::vector<uint8_t>& d)
{
  if (d.size() < 24) return 0;
  return static_cast<uint32_t>(d[20]) << 24 | static_cast<uint32_t>(d[21]) << 16 |
         static_cast<uint32_t>(d[22]) << 8 | d[23];
}

inline uint32_t HeaderWidth(const std::vector<uint8_t>& d)
{
  if (d.size() < 20) return 0;
  return static_cast<uint32_t>(d[16]) << 24 | static_cast<uint32_t>(d[17]) << 16 |
         static_cast<uint32_t>(d[18]) << 8 | d[19];
}

}  // namespace zqpng
