// The chain's drive and saturation stages over whole blocks, both channels
// in one pass, vectorised: drive, tanh, the first soft limit, drive again,
// tanh, the second soft limit, the meter's peak of |L + R| and the make-up
// gain. The tanh is the kernel's own (ZarquelSaturationKernel.h), within
// 0.6 ulp of the true value; all other arithmetic is that of the scalar
// stages in Zarquel.h, operation for operation, without fused
// multiply-add, except that the make-up gain multiplies by the reciprocal
// (computed once; within an ulp of the division, and a few per cent
// cheaper for the whole chain after the convolution). The kernel is built
// for each path of the kit (KIT_Simd.h), and the chain takes the widest
// the processor runs (eight, four or two lanes: the tanh costs about the
// same per call, so the wider the cheaper per sample).
//
// Threading: plain functions with no state. No allocation, no lock, no
// system call: safe on the real-time thread.
#pragma once

#include "KIT_Simd.h"

namespace ZarquelSaturation {

// The functions take any path for which KitSimd::Have holds.

// tanh of n values through the chosen kernel's vector tanh; `out` may be `in`.
void Tanh(const double* in, double* out, int n, KitSimd::EPath path = KitSimd::Best());

// Runs both stages and the make-up on n samples of each channel, reading
// inL/inR and writing outL/outR (each output either its input or a separate
// range). Returns the largest |L + R| after the second stage, 0.0 if none is
// larger (a sum that is not a number never counts).
double Shape(const double* inL, const double* inR, double* outL, double* outR, int n, double drive,
             KitSimd::EPath path = KitSimd::Best());

}  // namespace ZarquelSaturation
