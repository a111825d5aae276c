// What libsndfile does with a format's samples: which of its calls they
// cross (float, or 32-bit integers left-justified whatever the format),
// whether the encoding loses what it is given, and what it keeps of them on
// the integer calls, found by writing samples to a file in memory and
// reading them back. Only formats whose samples read back as written are
// written by the host.
//
// Threading: any thread; what the probe finds is kept for the process under
// a lock of its own.
#pragma once

#include <sndfile.h>

#include <cmath>

// Whether a format's samples cross libsndfile's float calls: float and
// double, and the lossy codecs that decode to floats (Vorbis, Opus, MPEG).
// Every other format crosses its 32-bit integer calls.
bool OnFloatCalls(int format);
// Whether a format's encoding loses what it is given (ADPCM, GSM, G.72x,
// Vorbis, Opus, MPEG): the host reads these and never writes them.
bool IsLossy(int format);
// The bits of each sample libsndfile keeps of a format on the integer calls
// (16 for 16-bit PCM, 14 for 8-bit SDS, which packs samples in 7-bit
// bytes), found by writing samples in memory and reading them back; 0 when
// what reads back is not what was written or changes when written again,
// or when the format is not written (lossy, or on the float calls).
int KeptBits(const SF_INFO& format);
// All that the same probe finds of a format.
struct Keeping {
  int bits = 0;
  // A file of the format holds whole blocks of this many frames; libsndfile
  // pads the last with what its buffer held, or drops it, so the host pads
  // it with silence.
  int blockFrames = 1;
  // Whether -full scale is kept: some encoders (u-law's) turn it positive.
  bool fullNegative = true;
  // 2^(bits-1), at which the host rounds and clips; zero when not written.
  double FullScale() const { return bits > 0 ? std::ldexp(1.0, bits - 1) : 0.0; }
};
Keeping Keeps(const SF_INFO& format);
// Full scale of a format on the integer calls (Keeping::FullScale); zero for
// formats on the float calls.
double FullScale(const SF_INFO& format);
