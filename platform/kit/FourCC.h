// Four-character codes (plug-in, manufacturer, effect-type, control and chunk
// IDs): unsigned 32-bit integers whose first character is the most
// significant byte. Compile-time only; no threading concerns.
#pragma once

#include <cstdint>

constexpr uint32_t FourCC(const char (&code)[5])
{
  return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

static_assert(FourCC("ZQKV") == 0x5A514B56u, "first character is the most significant byte");
