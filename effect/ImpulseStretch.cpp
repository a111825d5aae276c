// The impulse table's stretch to a rate (see ImpulseStretch.h).
#include "ImpulseStretch.h"

#include <climits>
#include <cmath>

namespace ImpulseStretch {

int Length(double rate)
{
  const double n = rate / kTableRate * kTableLength + 0.5;
  if (!(n >= 0.0) || n >= static_cast<double>(INT_MAX)) return 0;
  return static_cast<int>(n);
}

void Fill(const float (&table)[kTableLength], double rate, double* dst, int n)
{
  if (n == kTableLength) {
    for (int k = 0; k < n; ++k) dst[k] = static_cast<double>(table[k]);
    return;
  }
  const double step = kTableRate / rate;
  // The position accumulates by repeated addition, as it always has: computing
  // it as k * step would move some taps by a bit.
  double p = 0.0;
  for (int k = 0; k < n; ++k) {
    const int i = static_cast<int>(p);
    double s = 0.0;
    if (i < kTableLength) {
      const double f = p - std::floor(p);
      s = static_cast<double>(table[i]) * (1.0 - f);
      if (i + 1 < kTableLength) s += f * static_cast<double>(table[i + 1]);  // zero past the last tap
    }
    p += step;
    dst[k] = s * step;
  }
}

int Fill(const float (&table)[kTableLength], double rate, KIT_ImpulseBuffer& ir)
{
  ir.SetNumChannels(1);
  const int n = ir.SetLength(Length(rate));
  if (n > 0) Fill(table, rate, ir.GetChannel(0), n);
  return n;
}

}  // namespace ImpulseStretch
