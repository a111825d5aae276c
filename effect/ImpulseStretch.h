// The built-in impulse table stretched to the host's rate: linear
// interpolation at a step of 44100 / rate, each tap scaled by the step so the
// gain at 0 Hz stays close to the table's. The effect's set-up, its tests and
// the convolution benchmark all stretch with these, so they agree by
// construction.
//
// Threading: plain functions with no state. The buffer form allocates (it
// sizes the impulse buffer) and belongs to set-up code, never the audio
// thread; the pointer form allocates nothing.
#pragma once

#include "KIT_ImpulseBuffer.h"

namespace ImpulseStretch {

// The table: 512 taps defined at 44100 Hz.
constexpr int kTableLength = 512;
constexpr double kTableRate = 44100.0;

// Taps of the table stretched to `rate`: rate / 44100 * 512 rounded half up
// (44100 Hz gives 512, 48000 Hz 557). 0 for a rate that gives no tap or a
// length past the range of int (also for a rate that is not a number).
int Length(double rate);

// Writes the first `n` taps of the table stretched to `rate` into dst.
// With n = 512 the table is copied unchanged, whatever the rate: a rate that
// rounds to the table's own length plays it as it is.
void Fill(const float (&table)[kTableLength], double rate, double* dst, int n);

// Sizes channel 0 of `ir` to Length(rate) and fills it; returns the length
// actually set (0 when the storage cannot be had, and then nothing is written).
int Fill(const float (&table)[kTableLength], double rate, KIT_ImpulseBuffer& ir);

}  // namespace ImpulseStretch
