// Per-pixel blend arithmetic shared by the blits, lines and text (inside
// PIX only; the rules are documented in PIX_Bitmap.h). Pure functions.
#pragma once

#include <algorithm>
#include <cstdint>

#include "PIX_Bitmap.h"

namespace pix_detail {

// k = (int)(weight * 256) limited to 0..256; 0 means draw nothing.
inline int WeightToK(float weight)
{
  if (!(weight > 0.f)) return 0;  // also NaN
  if (weight >= 1.f) return 256;
  return (int)(weight * 256.f);
}

inline bool KnownMode(int mode)
{
  return mode == PIX_BLIT_COPY || mode == PIX_BLIT_ALPHA || mode == PIX_BLIT_ADD || mode == PIX_BLIT_DODGE;
}

// (S*f + D*(256-f) + 128) >> 8 on the two byte lanes selected by 0x00FF00FF.
inline uint32_t Lerp2(uint32_t s2, uint32_t d2, uint32_t f)
{
  return ((s2 * f + d2 * (256 - f) + 0x00800080u) >> 8) & 0x00FF00FFu;
}

inline uint32_t LerpPixel(uint32_t s, uint32_t d, uint32_t f)
{
  const uint32_t ag = Lerp2(s & 0x00FF00FFu, d & 0x00FF00FFu, f);
  const uint32_t rb = Lerp2((s >> 8) & 0x00FF00FFu, (d >> 8) & 0x00FF00FFu, f);
  return ag | rb << 8;
}

inline uint32_t AlphaPixel(uint32_t s, uint32_t d, int k)
{
  const uint32_t a = s & 0xFFu;
  if (a == 0) return d;
  const uint32_t f = ((uint32_t)k * (a + 1)) >> 8;
  if (f >= 256) return s;  // opaque source at full weight
  uint32_t na = (d & 0xFFu) + f;
  if (na > 255) na = 255;
  return (LerpPixel(s, d, f) & ~0xFFu) | na;
}

inline uint32_t AddPixel(uint32_t s, uint32_t d, int k)
{
  const uint32_t f = ((uint32_t)k * ((s & 0xFFu) + 1)) >> 8;
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t v = ((d >> sh) & 0xFFu) + ((((s >> sh) & 0xFFu) * f) >> 8);
    out |= std::min<uint32_t>(v, 255) << sh;
  }
  return out;
}

inline uint32_t DodgePixel(uint32_t s, uint32_t d, int k)
{
  const uint32_t f = ((uint32_t)k * ((s & 0xFFu) + 1)) >> 8;
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const uint32_t db = (d >> sh) & 0xFFu;
    const uint32_t t = (((s >> sh) & 0xFFu) * f) >> 8;
    const uint32_t div = 256 - t;
    uint32_t v;
    if (div < 2) v = db ? 255 : 0;
    else v = std::min<uint32_t>(db * 256 / div, 255);
    out |= v << sh;
  }
  return out;
}

inline uint32_t BlendPixel(uint32_t s, uint32_t d, int k, int mode)
{
  switch (mode) {
    case PIX_BLIT_COPY:
      return k >= 256 ? s : LerpPixel(s, d, (uint32_t)k);
    case PIX_BLIT_ALPHA:
      return AlphaPixel(s, d, k);
    case PIX_BLIT_ADD:
      return AddPixel(s, d, k);
    case PIX_BLIT_DODGE:
      return DodgePixel(s, d, k);
    default:
      return d;
  }
}

}  // namespace pix_detail
