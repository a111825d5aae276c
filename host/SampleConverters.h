// The host's own sample conversion, between interleaved frames as a file or
// libsndfile's calls hold them and one unit-scale float buffer a channel.
// Little-endian integer PCM in the WAV family skips libsndfile's per-sample
// conversion: its sample bytes move raw and are converted here, giving the
// same samples and the same file bytes as libsndfile's integer calls would.
// Integers convert exactly to float, and back to the nearest integer, ties
// to even; mono and stereo take a vectorised path with the same results
// sample for sample.
//
// Threading: any thread; nothing is kept between calls.
#pragma once

#include <cstdint>

// Bytes a sample when the host converts a format's samples itself (16-, 24-
// and 32-bit little-endian PCM in WAV, WAVEX or RF64); 0 for every other
// format, which goes through libsndfile's integer or float calls.
int RawSampleBytes(int format);

// How a buffer holds its samples: as libsndfile's float calls give them,
// as its integer calls do (32 bits, left-justified whatever the format), or
// raw little-endian PCM of 2, 3 or 4 bytes.
enum class ESampleLayout { kFloat, kInt32, kPcm16, kPcm24, kPcm32 };

// Interleaved frames into one buffer a channel, scaled by toUnit in the same
// pass.
void DecodeSamples(ESampleLayout layout, const void* interleaved, int32_t frames, int channels, float toUnit,
                   float* const* out);
// One buffer a channel into interleaved frames, scaled by scale; in every
// layout but float clipped to [-scale, ceiling] (NaN to 0), the samples
// clipped added to clipped. Returns the largest magnitude written, NaN left
// out.
float EncodeSamples(ESampleLayout layout, const float* const* channels, int count, int frames, float scale,
                    float ceiling, void* interleaved, int& clipped);
