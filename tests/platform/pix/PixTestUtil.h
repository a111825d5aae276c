// Small helpers shared by the PIX tests: pixels as readable tuples.
#pragma once

#include <ostream>
#include <tuple>

#include "PIX_Bitmap.h"

struct ARGB {
  int a, r, g, b;
  bool operator==(const ARGB& o) const { return std::tie(a, r, g, b) == std::tie(o.a, o.r, o.g, o.b); }
};

inline std::ostream& operator<<(std::ostream& os, const ARGB& p)
{
  return os << "(a" << p.a << " r" << p.r << " g" << p.g << " b" << p.b << ")";
}

inline PIX_Pixel Px(const ARGB& p) { return PIX_MakePixel(p.a, p.r, p.g, p.b); }
inline ARGB Unpack(PIX_Pixel p) { return {PIX_Alpha(p), PIX_Red(p), PIX_Green(p), PIX_Blue(p)}; }
