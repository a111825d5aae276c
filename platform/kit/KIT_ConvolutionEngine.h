// The kit's convolution engine: convolves up to kMaxChannels audio channels
// with an impulse, with no latency, for blocks of any size.
//
//   KIT_ConvolutionEngine_Div engine;
//   engine.SetImpulse(&impulse, 0, 0, 0, 0, 0);  // set-up thread; allocates
//   ...
//   engine.Add(channels, n, 2);                  // audio thread
//   int m = engine.Avail(n);                     // n once an impulse is loaded
//   double** out = engine.Get();                 // out[0], out[1]: m samples each
//   ... copy out[c][0..m) ...
//   engine.Advance(m);
//
// Partitioning. Time runs in 64-sample blocks. Each FFT stage owns a range
// of taps [S, S + P*B) cut into P partitions of B taps, with B dividing S,
// and its block size B grows with its start position: 64-sample blocks from
// tap 0, and each following stage four times the block of the one before,
// from one of its own block boundaries, once at least 8 blocks of the
// smaller size would remain after it (512 taps: blocks of 64 throughout;
// 1115 and 2229 taps: 64 up to tap 256, then 256). At the start of its block
// j a stage transforms the 2B input samples ending there (overlap-save),
// pushes the spectrum into its frequency-domain delay line, sums spectrum
// times partition over the line and transforms back; the last B samples are
// its share of output block j, computed from input at least S >= B samples
// old, so its result is ready when the output is due and every block's
// output comes out of the same Add() call.
// Taps 0..63 need the current input. Where one Add() covers a whole
// 64-sample block (counted from the stream's start), the block is
// transformed at once and partition 0 joins the older ones in the same sum
// and inverse. A block that arrives in pieces (blocks of 32, odd sizes)
// cannot wait for its end: the older partitions are summed and transformed
// back at its start, taps 0..63 are applied directly to the sample history
// piece by piece, and the block is transformed at the start of the next one.
// The second stage (256) holds taps 0..255 too, and takes them over the same
// way for each of its blocks that one Add() hands over whole (impulses from
// 768 taps): the first stage sits such a block out, and the spectra its
// older partitions need when blocks come in pieces again are rebuilt from
// the second stage's window. Impulses of 385 to 767 taps get a second stage
// of all their taps for the whole 256-blocks alone; blocks in pieces go to
// the first stage, which covers all taps, and a ring of the last few
// blocks' input lets each catch up from the other.
// So blocks of 64, 128, ... frames cost less than others, blocks of 256,
// 512, ... least.
// Each channel of the impulse serves the audio channel of the same index; a
// one-channel impulse serves every audio channel.
//
// Threading: SetImpulse allocates and belongs to set-up code. Add, Avail, Get,
// Advance and Reset run on the audio thread: no allocation, no lock, no system
// call. The object has no lock; the caller never runs set-up and audio calls
// at the same time (the plug-in lock).
#pragma once

#include "KIT_ImpulseBuffer.h"

class KIT_ConvolutionEngine_Div {
public:
  static constexpr int kMaxChannels = 2;
  // Output held between Add and Advance unless SetImpulse was told of
  // longer blocks.
  static constexpr int kDefaultOutputFrames = 8192;
  // The engine's ceiling on a partition's transform length.
  static constexpr int kMaxFFTSize = 32768;

  KIT_ConvolutionEngine_Div();
  ~KIT_ConvolutionEngine_Div();
  KIT_ConvolutionEngine_Div(const KIT_ConvolutionEngine_Div&) = delete;
  KIT_ConvolutionEngine_Div& operator=(const KIT_ConvolutionEngine_Div&) = delete;

  // Drops the previous impulse, history and pending output and loads
  // `impulse` (null or empty: an empty impulse, whose output is silence).
  //   maxFFTSize       caps the transform length (0: kMaxFFTSize; at least 128)
  //   knownBlockSize   the largest block the caller expects (0: not known);
  //                    sizes the output store (at least kDefaultOutputFrames)
  //   maxImpulseLength uses at most this many taps (0: all)
  //   impulseOffset    skips this many leading taps
  //   latencyAllowed   ignored: the engine never adds latency
  // Returns the latency, always 0. If the storage cannot be allocated the
  // engine ends empty and Avail reports nothing until the next SetImpulse.
  int SetImpulse(KIT_ImpulseBuffer* impulse, int maxFFTSize = 0, int knownBlockSize = 0,
                 int maxImpulseLength = 0, int impulseOffset = 0, int latencyAllowed = 0);

  // Clears the history and pending output, keeps the impulse.
  void Reset();

  // Convolves n samples of in[0..nChannels). Channels beyond kMaxChannels are
  // ignored; engine channels the call does not supply (or supplies as null)
  // are fed silence. When the pending output plus n exceeds the output store,
  // the block is convolved in place: in[c][0..n) are overwritten with the next
  // n output samples and Get() points into them until they are taken (what is
  // left of them at the next Add is dropped); channels not supplied then have
  // no output (null pointers from Get).
  void Add(double** in, int n, int nChannels);

  // How many output samples Get() offers, at most n.
  int Avail(int n) const;

  // One pointer per engine channel to the next output samples; valid until
  // the next Add or Advance. The pointers are null while nothing is loaded.
  double** Get();

  // Consumes n output samples (at most those available).
  void Advance(int n);

  // The taps loaded (after offset and limit).
  int GetImpulseLength() const;

private:
  struct State;
  State* mState = nullptr;
  double* mOutPtrs[kMaxChannels] = {};
};
